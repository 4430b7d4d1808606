#pragma once

// A volume of the Python package: its own renderer, loaded once with its settings,
// and the views asked of it formed as orvane-render forms them. Every method locks the
// volume, so that one volume used from several threads renders one view at a time
// while distinct volumes render side by side; none of them needs Python's lock.

#include "python/VolumeSettings.h"
#include "renderer/Contrast.h"
#include "renderer/CubeSource.h"
#include "renderer/FrameRender.h"
#include "renderer/SpectrumRenderer.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// How a grey image is formed, as orvane-render's contrast options give it.
struct GreyContrast {
    std::optional<DisplayWindow> window;
    bool autoContrast = false;
    bool invert = false;
};

class PythonVolume {
public:
    // Loads `source` with `settings` as File Open does and forms the default view, whose
    // exposure every grey image starts from, as a run of orvane-render's does. Throws
    // VolumeLoadError, std::invalid_argument (settings), std::bad_alloc.
    PythonVolume(CubeSource& source, const RendererSettings& settings);
    PythonVolume(const PythonVolume&) = delete;
    PythonVolume& operator=(const PythonVolume&) = delete;

    // The real parts of each view into ImageSize()^2 floats per view at `out`, top row
    // first, one view after another.
    void Render(const std::vector<FrameView>& views, float* out);
    // The grey image of `view` into ImageSize()^2 bytes at `out`, top row first.
    void Grey(const FrameView& view, const GreyContrast& contrast, std::uint8_t* out);

    const std::array<std::int64_t, 3>& Extents() const noexcept { return m_extents; }
    const std::array<double, 3>& Spacing() const noexcept { return m_spacing; }
    int Edge() const noexcept { return m_edge; }
    int ImageSize() const noexcept { return m_imageSize; }
    double PixelSize() const noexcept { return m_pixelSize; }
    std::string Mode() const;

private:
    std::mutex m_lock;
    CSpectrumRenderer m_renderer;
    // The exponent the default view chose at the load; 0 when it chooses at every image.
    std::int32_t m_openExposure = 0;
    // Fixed at the load.
    std::array<std::int64_t, 3> m_extents{};
    std::array<double, 3> m_spacing{};
    int m_edge = 0;
    int m_imageSize = 0;
    double m_pixelSize = 1.0;
};
