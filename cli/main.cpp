// orvane-render: the viewer's pipeline without a window. Opens a volume as File Open
// does, applies drag steps as the right-button drag does, and writes the final image.

#include "OrvaneVersion.h"
#include "cli/RenderOptions.h"
#include "cli/VolumeInfo.h"
#include "import/OpenVolumeSource.h"
#include "output/ImageEncoders.h"
#include "output/OutputSet.h"
#include "renderer/ImageRows.h"
#include "renderer/support/WisdomLocation.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int Run(const RenderOptions& options) {
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(options.volume);
    g_renderer.SetCtConversion(options.ctConversion);
    g_renderer.SetFullResolution(options.fullResolution);
    if (options.info) {
        std::cout << DescribeVolume(*source, g_renderer);
        return 0;
    }
    CSpectrumRenderer& renderer = g_renderer;
    // The outputs are checked against each other and the volume before the render;
    // they are encoded after it and put in place all together.
    OutputSet outputs;
    outputs.AddInput(options.volume);
    outputs.Add(options.pngOut, [&](int fd) {
        WriteAll(fd, EncodeGreyPng(GreyRowsTopFirst(renderer), renderer.m_imageWidth,
                                   renderer.m_imageHeight));
    });
    if (options.rawOut) {
        outputs.Add(*options.rawOut,
                    [&](int fd) { WriteAll(fd, EncodeFloat32(RealPartsTopFirst(renderer))); });
    }
    renderer.SetThreadCount(options.threads);
    renderer.SetWisdomPath(DefaultWisdomPath());
    renderer.SetRenderMode(options.quality ? RenderMode::Quality : RenderMode::Fast);
    renderer.SetWideField(options.wide);
    renderer.SetSourceOpener(OpenVolumeSource);
    renderer.OpenVolume(*source);
    for (const DragStep& step : options.drags) {
        renderer.Turn(step.dx, step.dy);
    }
    outputs.Commit();
    return 0;
}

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

} // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    try {
        options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "orvane-render: " << error.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        return PrintToStdout(kRenderUsage);
    }
    if (options.version) {
        return PrintToStdout("orvane-render " ORVANE_VERSION_STRING "\n");
    }
    try {
        return Run(options);
    } catch (const VolumeLoadError& error) {
        std::cerr << "orvane-render: " << error.what() << "\n";
    } catch (const std::runtime_error& error) {
        std::cerr << "orvane-render: " << error.what() << "\n";
    }
    return 1;
}
