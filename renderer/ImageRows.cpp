#include "renderer/ImageRows.h"

#include "renderer/SpectrumRenderer.h"

#include <algorithm>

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

// The slice is stored column by column, the image row by row: the copy goes in square
// tiles, so that the columns a tile reads stay in the cache while its rows are written.
// Sixteen columns: at power-of-two edges they are 4 KiB or more apart and fall into the
// same cache sets, and more of them than the cache's ways evict each other (measured at
// N = 512: 0.10 ms with 16, 0.18 ms with 32, 0.43 ms with 64).
void CopyRealPartsTopFirst(const CSpectrumRenderer& renderer, float* out) {
    constexpr std::size_t kTile = 16;
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    const Complex* slice = renderer.m_slice.get();
    for (std::size_t row0 = 0; row0 < height; row0 += kTile) {
        const std::size_t rowEnd = std::min(height, row0 + kTile);
        for (std::size_t column0 = 0; column0 < width; column0 += kTile) {
            const std::size_t columnEnd = std::min(width, column0 + kTile);
            for (std::size_t row = row0; row < rowEnd; ++row) {
                const std::size_t sliceRow = height - 1 - row;
                for (std::size_t column = column0; column < columnEnd; ++column) {
                    out[row * width + column] = slice[column * height + sliceRow].re;
                }
            }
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
