// orvane-render: the viewer's pipeline without a window. Opens a volume as File Open
// does, turns it as the right-button drag does, and writes the image of every view
// it was asked for.

#include "OrvaneVersion.h"
#include "cli/BatchRender.h"
#include "cli/RenderOptions.h"
#include "cli/VolumeInfo.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// --help and --version: a text that did not reach standard output is an error.
int PrintToStdout(const std::string& text) {
    errno = 0;
    std::cout << text << std::flush;
    if (!std::cout) {
        const int error = errno;
        std::cerr << "orvane-render: standard output cannot be written"
                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                  << "\n";
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    RenderOptions options;
    try {
        options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "orvane-render: " << error.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        return PrintToStdout(RenderUsage());
    }
    if (options.version) {
        return PrintToStdout("orvane-render " ORVANE_VERSION_STRING "\n");
    }
    if (options.info) {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(options.volume);
        // The same settings as a render with these options, so that --info names what
        // such a render loads and writes.
        g_renderer.ApplySettings(RendererSettingsOf(options));
        g_renderer.SetSourceOpener(OpenVolumeSource);
        const std::string description = DescribeVolume(*source, g_renderer);
        return PrintToStdout(description + DescribeCtDecision(*source, g_renderer));
    }
    try {
        RenderBatch(options, std::cout);
    } catch (const UsageError& error) {
        std::cerr << "orvane-render: " << error.what() << " (see --help)\n";
        return 2;
    }
    return 0;
}

} // namespace

// Every failure, wherever it happens (a volume, an output, memory or threads while
// setting up), ends in one line on stderr and a non-zero exit.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "orvane-render: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "orvane-render: " << error.what() << "\n";
    }
    return 1;
}
