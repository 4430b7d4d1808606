// The plain definitions of the pipeline's two centring shifts and two transforms.
//
// The load and the view never call these: they fold each shift into a sign pattern
// (-1)^index on the other side of the transform and split the transforms over the
// worker pool. These four are the definitions those fast paths must equal, kept as
// plainly written loops so that the tests can hold the fast paths against them: the
// spectrum is ShiftVolume, TransformVolume (forward, scaled by 1/N^3), ShiftVolume;
// a view's real parts are ShiftSlice, TransformSlice (backward, unscaled), ShiftSlice
// of the sampled slice.

#include "renderer/SpectrumRenderer.h"

#include <cstddef>
#include <cstdint>
#include <utility>

void CSpectrumRenderer::ShiftVolume() {
    const int hx = m_nx / 2;
    const int hy = m_ny / 2;
    const int hz = m_nz / 2;
    const auto ny = static_cast<std::size_t>(m_ny);
    const auto nz = static_cast<std::size_t>(m_nz);
    for (int k = 0; k < hz; ++k) {
        const auto k2 = static_cast<std::size_t>((k + hz) % m_nz);
        for (int j = 0; j < m_ny; ++j) {
            const auto j2 = static_cast<std::size_t>((j + hy) % m_ny);
            for (int i = 0; i < m_nx; ++i) {
                const auto i2 = static_cast<std::size_t>((i + hx) % m_nx);
                const std::size_t a =
                    (static_cast<std::size_t>(i) * ny + static_cast<std::size_t>(j)) * nz +
                    static_cast<std::size_t>(k);
                const std::size_t b = (i2 * ny + j2) * nz + k2;
                std::swap(m_spectrum[a], m_spectrum[b]);
            }
        }
    }
}

void CSpectrumRenderer::TransformVolume() {
    m_volumePlan = FftPlan::Forward3D(m_nx, m_ny, m_nz, m_spectrum.get());
    m_volumePlan.Execute(m_spectrum.get());

    const std::int32_t cells = m_nx * m_ny * m_nz;
    const auto scale = static_cast<float>(1.0 / cells);
    const auto count = static_cast<std::size_t>(cells);
    for (std::size_t i = 0; i < count; ++i) {
        m_spectrum[i].re = static_cast<float>(static_cast<double>(m_spectrum[i].re) * scale);
        m_spectrum[i].im = static_cast<float>(static_cast<double>(m_spectrum[i].im) * scale);
    }
    m_volumePlan.Reset();
}

void CSpectrumRenderer::ShiftSlice() {
    const int halfWidth = m_imageWidth / 2;
    const int halfHeight = m_imageHeight / 2;
    const auto height = static_cast<std::size_t>(m_imageHeight);
    for (int j = 0; j < halfHeight; ++j) {
        const auto j2 = static_cast<std::size_t>((j + halfHeight) % m_imageHeight);
        for (int i = 0; i < m_imageWidth; ++i) {
            const auto i2 = static_cast<std::size_t>((i + halfWidth) % m_imageWidth);
            std::swap(m_slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)],
                      m_slice[i2 * height + j2]);
        }
    }
}

void CSpectrumRenderer::TransformSlice() {
    if (m_sliceTransform.IsPlanned()) {
        m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, false);
    }
}
