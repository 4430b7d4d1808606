/*
 * Loads a volume into its own renderer and forms float or grey images from it. The constructor
 * records the load's exposure and sizes; Render and Grey then take the mutex, since both change
 * the one renderer.
 */
#include "python/PythonVolume.h"

#include "renderer/ImageRows.h"

PythonVolume::PythonVolume(CubeSource& source, const RendererSettings& settings) {
    ApplyVolumeSettings(m_renderer, settings);
    m_renderer.OpenVolume(source);
    m_openExposure = m_renderer.ExposureShift();
    m_extents = source.Shape().extent;
    m_spacing = source.Shape().spacing;
    m_edge = m_renderer.m_nx;
    m_imageSize = m_renderer.m_imageWidth;
    m_pixelSize = m_renderer.Geometry().pixelSize;
}

void PythonVolume::Render(const std::vector<FrameView>& views, float* out) {
    const std::lock_guard lock(m_lock);
    const auto pixels =
        static_cast<std::size_t>(m_imageSize) * static_cast<std::size_t>(m_imageSize);
    for (const FrameView& view : views) {
        // The real parts do not depend on the exposure: only the last image is formed.
        RenderFrame(m_renderer, view, true);
        CopyRealPartsTopFirst(m_renderer, out);
        out += pixels;
    }
}

void PythonVolume::Grey(const FrameView& view, const GreyContrast& contrast, std::uint8_t* out) {
    const std::lock_guard lock(m_lock);
    // The renderer keeps its contrast between calls, so it is reset first; otherwise an earlier
    // call's window would show in this image.
    m_renderer.ResetContrast();
    m_renderer.SetInvert(contrast.invert);
    if (contrast.window) {
        m_renderer.SetDisplayWindow(*contrast.window);
    }
    m_renderer.SetExposureShift(m_openExposure);
    // With a fixed exposure the images of intermediate steps can be skipped; at 0 each image
    // chooses its own, so they are formed.
    RenderFrame(m_renderer, view, m_openExposure != 0);
    if (contrast.autoContrast) {
        m_renderer.AutoContrast();
    }
    CopyGreyRowsTopFirst(m_renderer, out);
}

std::string PythonVolume::Mode() const {
    return m_renderer.CurrentRenderMode() == RenderMode::Quality ? "quality" : "fast";
}
