// orvane-render: the viewer's pipeline without a window. Opens a volume as File Open
// does, applies drag steps as the right-button drag does, and writes the final image.

#include "cli/ImageOutput.h"
#include "cli/RenderOptions.h"
#include "renderer/support/WisdomLocation.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace {

// The image as the view shows it: the renderer's row 0 is drawn lowest, so it
// becomes the PNG's last row.
std::vector<std::uint8_t> GreyRowsTopFirst(const CSpectrumRenderer& renderer) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    std::vector<std::uint8_t> grey(width * height);
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t imageRow = height - 1 - row;
        for (std::size_t column = 0; column < width; ++column) {
            grey[row * width + column] = renderer.m_image[3 * (imageRow * width + column)];
        }
    }
    return grey;
}

std::vector<float> RealPartsTopFirst(const CSpectrumRenderer& renderer) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    std::vector<float> real(width * height);
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t sliceRow = height - 1 - row;
        for (std::size_t column = 0; column < width; ++column) {
            real[row * width + column] = renderer.m_slice[column * height + sliceRow].re;
        }
    }
    return real;
}

int Run(const RenderOptions& options) {
    CSpectrumRenderer& renderer = g_renderer;
    renderer.SetThreadCount(options.threads);
    renderer.SetWisdomPath(DefaultWisdomPath());
    renderer.SetRenderMode(options.quality ? RenderMode::Quality : RenderMode::Fast);
    renderer.SetWideField(options.wide);
    renderer.OpenVolume(options.volume);
    for (const DragStep& step : options.drags) {
        renderer.Turn(step.dx, step.dy);
    }
    WriteGreyPng(options.pngOut, GreyRowsTopFirst(renderer), renderer.m_imageWidth,
                 renderer.m_imageHeight);
    if (options.rawOut) {
        try {
            WriteFloat32(*options.rawOut, RealPartsTopFirst(renderer));
        } catch (...) {
            std::filesystem::remove(options.pngOut);
            throw;
        }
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
        std::cout << kRenderUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "orvane-render " << ORVANE_VERSION << "\n";
        return 0;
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
