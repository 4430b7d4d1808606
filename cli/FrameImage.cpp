#include "cli/FrameImage.h"

#include "renderer/SpectrumRenderer.h"

FrameImage CopyFrameImage(const CSpectrumRenderer& renderer, bool withGrey, bool withReal) {
    FrameImage frame;
    frame.width = renderer.m_imageWidth;
    frame.height = renderer.m_imageHeight;
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    if (withGrey) {
        frame.grey.resize(width * height);
        for (std::size_t row = 0; row < height; ++row) {
            const std::uint8_t* from = renderer.m_image.get() + 3 * (height - 1 - row) * width;
            std::uint8_t* to = frame.grey.data() + row * width;
            for (std::size_t column = 0; column < width; ++column) {
                to[column] = from[3 * column];
            }
        }
    }
    if (withReal) {
        frame.real.resize(width * height);
        for (std::size_t row = 0; row < height; ++row) {
            const std::size_t sliceRow = height - 1 - row;
            for (std::size_t column = 0; column < width; ++column) {
                frame.real[row * width + column] = renderer.m_slice[column * height + sliceRow].re;
            }
        }
    }
    return frame;
}
