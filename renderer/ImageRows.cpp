#include "renderer/ImageRows.h"

#include "renderer/SpectrumRenderer.h"

#include <algorithm>

namespace {

// Rows per item when the copy is shared out: a band of the slice's columns is then a
// few cache lines per column.
constexpr std::size_t kRowBand = 16;

// Top row `row` of the grey image into out[0 .. width-1].
void CopyGreyRow(const CSpectrumRenderer& renderer, std::size_t row, std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    const std::uint8_t* pixels = renderer.m_image.get() + 3 * (height - 1 - row) * width;
    for (std::size_t column = 0; column < width; ++column) {
        out[column] = pixels[3 * column];
    }
}

// Top rows first .. last of the real parts into out, width floats per row.
void CopyRealRows(const CSpectrumRenderer& renderer, std::size_t first, std::size_t last,
                  float* out) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    const Complex* slice = renderer.m_slice.get();
    // Column by column: each column of the slice is contiguous along the rows.
    for (std::size_t column = 0; column < width; ++column) {
        const Complex* values = slice + column * height;
        for (std::size_t row = first; row < last; ++row) {
            out[(row - first) * width + column] = values[height - 1 - row].re;
        }
    }
}

} // namespace

std::vector<std::uint8_t> GreyRowsTopFirst(const CSpectrumRenderer& renderer) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    std::vector<std::uint8_t> grey(width * height);
    for (std::size_t row = 0; row < height; ++row) {
        CopyGreyRow(renderer, row, grey.data() + row * width);
    }
    return grey;
}

std::vector<float> RealPartsTopFirst(const CSpectrumRenderer& renderer) {
    const auto width = static_cast<std::size_t>(renderer.m_imageWidth);
    const auto height = static_cast<std::size_t>(renderer.m_imageHeight);
    std::vector<float> real(width * height);
    CopyRealRows(renderer, 0, height, real.data());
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
            for (std::size_t row = first; row < last; ++row) {
                CopyGreyRow(*this, row, grey + row * width);
            }
        }
        if (real != nullptr) {
            CopyRealRows(*this, first, last, real + first * width);
        }
    });
}
