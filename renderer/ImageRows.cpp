#include "renderer/ImageRows.h"

#include "renderer/SpectrumRenderer.h"

namespace {

std::size_t PixelCount(const CSpectrumRenderer& renderer) {
    return static_cast<std::size_t>(renderer.m_imageWidth) *
           static_cast<std::size_t>(renderer.m_imageHeight);
}

} // namespace

void CopyGreyRowsTopFirst(const CSpectrumRenderer& renderer, std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t imageRow = height - 1 - row;
        for (std::size_t column = 0; column < width; ++column) {
            out[row * width + column] = renderer.m_image[3 * (imageRow * width + column)];
        }
    }
}

void CopyRealPartsTopFirst(const CSpectrumRenderer& renderer, float* out) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t sliceRow = height - 1 - row;
        for (std::size_t column = 0; column < width; ++column) {
            out[row * width + column] = renderer.m_slice[column * height + sliceRow].re;
        }
    }
}

std::vector<std::uint8_t> GreyRowsTopFirst(const CSpectrumRenderer& renderer) {
    std::vector<std::uint8_t> grey(PixelCount(renderer));
    CopyGreyRowsTopFirst(renderer, grey.data());
    return grey;
}

std::vector<float> RealPartsTopFirst(const CSpectrumRenderer& renderer) {
    std::vector<float> real(PixelCount(renderer));
    CopyRealPartsTopFirst(renderer, real.data());
    return real;
}
