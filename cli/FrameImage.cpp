#include "cli/FrameImage.h"

#include "renderer/SpectrumRenderer.h"

FrameImage CopyFrameImage(CSpectrumRenderer& renderer, bool withGrey, bool withReal) {
    FrameImage frame;
    frame.width = renderer.m_imageWidth;
    frame.height = renderer.m_imageHeight;
    frame.pixelMillimetres = renderer.Geometry().pixelSize;
    const auto pixels =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    if (withGrey) {
        frame.grey.resize(pixels);
    }
    if (withReal) {
        frame.real.resize(pixels);
    }
    renderer.CopyImageTopFirst(withGrey ? frame.grey.data() : nullptr,
                               withReal ? frame.real.data() : nullptr);
    return frame;
}
