// The renderer's contrast settings. A change of contrast forms the image again from
// the slice of the last render: it costs one conversion pass, never a render.

#include "renderer/SpectrumRenderer.h"

#include <algorithm>

namespace {

// Beyond this many steps from the chosen exponent every image is black or white.
constexpr std::int32_t kMostExposureSteps = 32;

} // namespace

void CSpectrumRenderer::SetDisplayWindow(const DisplayWindow& window) {
    // Checked before m_contrast is written, so an exception from the check leaves the previous
    // contrast and image in place.
    CheckDisplayWindow(window);
    m_contrast.windowed = true;
    m_contrast.window = window;
    FormImage();
}

void CSpectrumRenderer::SetContrast(const DisplayContrast& contrast) {
    // The window is checked only when it is in use; a contrast with windowed false is stored with
    // whatever window it carries.
    if (contrast.windowed) {
        CheckDisplayWindow(contrast.window);
    }
    m_contrast = contrast;
    FormImage();
}

void CSpectrumRenderer::ResetContrast() {
    // Without a first window this turns windowing off and leaves the old window values stored but
    // unused. The invert flag is not touched, so it survives a reset.
    m_contrast.windowed = m_firstWindow.has_value();
    if (m_firstWindow) {
        m_contrast.window = *m_firstWindow;
    }
    m_contrast.exposureSteps = 0;
    m_contrast.adjustOnEveryView = false;
    FormImage();
}

void CSpectrumRenderer::StepExposure(std::int32_t steps) {
    if (m_contrast.windowed) {
        m_contrast.window = StepWindow(m_contrast.window, steps);
    } else {
        // Positive steps lower the stored offset. The clamp keeps repeated calls from running
        // away: at -30, five more steps give -35, which is held at -32, so one step back shows at
        // once.
        m_contrast.exposureSteps =
            std::clamp(m_contrast.exposureSteps - steps, -kMostExposureSteps, kMostExposureSteps);
    }
    FormImage();
}

void CSpectrumRenderer::SetInvert(bool invert) {
    m_contrast.invert = invert;
    FormImage();
}

void CSpectrumRenderer::AutoContrast() {
    if (!HasVolume()) {
        return;
    }
    const auto count =
        static_cast<std::size_t>(m_imageWidth) * static_cast<std::size_t>(m_imageHeight);
    // Only the real parts are gathered. The scratch buffer is a member, so later calls for an
    // image of the same size reuse its memory.
    m_percentileScratch.resize(count);
    std::transform(m_slice.get(), m_slice.get() + count, m_percentileScratch.begin(),
                   [](const Complex& value) { return value.re; });
    m_contrast.window = PercentileWindow(m_percentileScratch);
    m_contrast.windowed = true;
    FormImage();
}

void CSpectrumRenderer::SetAdjustOnEveryView(bool adjust) {
    m_contrast.adjustOnEveryView = adjust;
    // Switching on applies a percentile window at once; switching off keeps the current window.
    // Without a volume only the flag is stored.
    if (adjust) {
        AutoContrast();
    }
}

std::pair<float, float> CSpectrumRenderer::RealRange() const noexcept {
    if (!HasVolume()) {
        return {0.0f, 0.0f};
    }
    const auto count =
        static_cast<std::size_t>(m_imageWidth) * static_cast<std::size_t>(m_imageHeight);
    // One pass finds both ends. The iterators are dereferenced below, so the slice must hold at
    // least one pixel.
    const auto [low, high] =
        std::minmax_element(m_slice.get(), m_slice.get() + count,
                            [](const Complex& a, const Complex& b) { return a.re < b.re; });
    return {low->re, high->re};
}
