#include "renderer/ImageRows.h"

#include "renderer/SpectrumRenderer.h"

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
