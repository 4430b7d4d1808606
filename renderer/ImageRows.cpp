#include "renderer/ImageRows.h"

#include "renderer/SpectrumRenderer.h"

#include <algorithm>

namespace {

// Rows per item when the copy is shared out over the worker pool, and the edge of the
// real parts' tiles.
constexpr std::size_t kRowBand = 16;

std::size_t PixelCount(const CSpectrumRenderer& renderer) {
    return static_cast<std::size_t>(renderer.m_imageWidth) *
           static_cast<std::size_t>(renderer.m_imageHeight);
}

// Top rows first .. last-1 of the grey image into out, width bytes per row.
void CopyGreyRows(const CSpectrumRenderer& renderer, std::size_t first, std::size_t last,
                  std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    for (std::size_t row = first; row < last; ++row) {
        const std::uint8_t* pixels = renderer.m_image.get() + 3 * (height - 1 - row) * width;
        std::uint8_t* target = out + (row - first) * width;
        for (std::size_t column = 0; column < width; ++column) {
            target[column] = pixels[3 * column];
        }
    }
}

// Top rows first .. last-1 of the real parts into out, width floats per row.
//
// The slice is stored column by column, the image row by row: the copy goes in square
// tiles, so that the columns a tile reads stay in the cache while its rows are written.
// Sixteen columns: at power-of-two edges they are 4 KiB or more apart and fall into the
// same cache sets, and more of them than the cache's ways evict each other (measured at
// N = 512: 0.10 ms with 16, 0.18 ms with 32, 0.43 ms with 64).
void CopyRealRows(const CSpectrumRenderer& renderer, std::size_t first, std::size_t last,
                  float* out) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    const Complex* slice = renderer.m_slice.get();
    for (std::size_t row0 = first; row0 < last; row0 += kRowBand) {
        const std::size_t rowEnd = std::min(last, row0 + kRowBand);
        for (std::size_t column0 = 0; column0 < width; column0 += kRowBand) {
            const std::size_t columnEnd = std::min(width, column0 + kRowBand);
            for (std::size_t row = row0; row < rowEnd; ++row) {
                const std::size_t sliceRow = height - 1 - row;
                for (std::size_t column = column0; column < columnEnd; ++column) {
                    out[(row - first) * width + column] = slice[column * height + sliceRow].re;
                }
            }
        }
    }
}

} // namespace

void CopyGreyRowsTopFirst(const CSpectrumRenderer& renderer, std::uint8_t* out) {
    CopyGreyRows(renderer, 0, static_cast<std::size_t>(renderer.m_imageHeight), out);
}

void CopyRealPartsTopFirst(const CSpectrumRenderer& renderer, float* out) {
    CopyRealRows(renderer, 0, static_cast<std::size_t>(renderer.m_imageHeight), out);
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

void CSpectrumRenderer::CopyImageTopFirst(std::uint8_t* grey, float* real) {
    if (!HasVolume()) {
        return;
    }
    const auto width = static_cast<std::size_t>(m_imageWidth);
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const std::size_t bands = (height + kRowBand - 1) / kRowBand;
    m_pool.ForEach(bands, [&](std::size_t band, int) {
        const std::size_t first = band * kRowBand;
        const std::size_t last = std::min(height, first + kRowBand);
        if (grey != nullptr) {
            CopyGreyRows(*this, first, last, grey + first * width);
        }
        if (real != nullptr) {
            CopyRealRows(*this, first, last, real + first * width);
        }
    });
}
