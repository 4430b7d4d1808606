// One view: sample the central plane of the spectrum spanned by the view frame's
// first two axes (periodic trilinear interpolation), move its zero frequency to the
// corner, transform it back, move the cube's centre to the middle of the slice, and
// map the real part to grey. By the projection-slice theorem the real part is the
// volume summed along the viewing direction, divided by N.
//
// The two centring swaps of the slice are done as sign changes instead: for an even
// edge, multiplying sample (i, j) by (-1)^(i+j) before the transform and result (i, j)
// by the same after it gives the swapped result, without two passes over the slice.
// Sampling, transform and grey conversion are shared out over the worker pool in
// fixed tiles; every sample is computed exactly as a single loop computes it.

#include "renderer/SpectrumRenderer.h"

#include "renderer/Exposure.h"
#include "renderer/SliceSampler.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// 16 x 16 samples of a slice touch neighbouring cells of the spectrum, which the
// tile's later samples then find in cache.
constexpr int kSampleTile = 16;
// Rows of the image converted per work item.
constexpr int kImageRows = 16;

Vec3 UnitDirection(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / length, dy / length, dz / length};
}

// MakeAxisTaps for a power-of-two extent, whose remainder of the non-negative
// dividend is a mask.
AxisTaps MakePowerOfTwoAxisTaps(int truncated, const float* weights, int tapCount, int extent) {
    AxisTaps taps;
    taps.count = tapCount;
    const int mask = extent - 1;
    for (int k = -tapCount / 2; k < tapCount / 2; ++k) {
        const int slot = k + tapCount / 2;
        taps.cell[slot] = (2 * extent + truncated - k) & mask;
        taps.weight[slot] = weights[slot];
    }
    return taps;
}

} // namespace

int CSpectrumRenderer::LinearWeights(float fraction, float* weights) {
    weights[0] = fraction;
    weights[1] = 1.0f - fraction;
    return 2;
}

void CSpectrumRenderer::RenderSlice() {
    if (!HasVolume()) {
        return;
    }
    SampleSlice(UnitDirection(m_eye, m_xEnd), UnitDirection(m_eye, m_yEnd));
    m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, true);
    if (g_exposureShift == 0) {
        ChooseExposure();
    }
    FormImage();
}

void CSpectrumRenderer::SampleSlice(const Vec3& u, const Vec3& v) {
    const float cx = 0.5f * static_cast<float>(m_nx);
    const float cy = 0.5f * static_cast<float>(m_ny);
    const float cz = 0.5f * static_cast<float>(m_nz);
    const float hw = 0.5f * static_cast<float>(m_imageWidth);
    const float hh = 0.5f * static_cast<float>(m_imageHeight);
    const auto ny = static_cast<std::size_t>(m_ny);
    const auto nz = static_cast<std::size_t>(m_nz);
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const int extents[3] = {m_nx, m_ny, m_nz};
    const Complex* spectrum = m_spectrum.get();
    Complex* slice = m_slice.get();

    const int tileW = std::min(kSampleTile, m_imageWidth);
    const int tileH = std::min(kSampleTile, m_imageHeight);
    const int tilesAcross = m_imageWidth / tileW;
    const int tilesUp = m_imageHeight / tileH;
    m_pool.ForEach(
        static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesUp),
        [&](std::size_t item, int) {
            const int i0 = static_cast<int>(item) % tilesAcross * tileW;
            const int j0 = static_cast<int>(item) / tilesAcross * tileH;
            for (int j = j0; j < j0 + tileH; ++j) {
                const float r = static_cast<float>(j) - hh;
                for (int i = i0; i < i0 + tileW; ++i) {
                    const float s = static_cast<float>(i) - hw;
                    const float p[3] = {(cx + r * v.x) + s * u.x, (cy + r * v.y) + s * u.y,
                                        (cz + r * v.z) + s * u.z};
                    AxisTaps taps[3];
                    for (int axis = 0; axis < 3; ++axis) {
                        const int t = static_cast<int>(p[axis]);
                        const float f = p[axis] - static_cast<float>(t);
                        float weights[AxisTaps::kMaxTaps];
                        const int count = LinearWeights(f, weights);
                        taps[axis] = MakePowerOfTwoAxisTaps(t, weights, count, extents[axis]);
                    }

                    double re = 0.0;
                    double im = 0.0;
                    for (int c = 0; c < taps[2].count; ++c) {
                        for (int b = 0; b < taps[1].count; ++b) {
                            const double wzy =
                                static_cast<double>(taps[2].weight[c]) * taps[1].weight[b];
                            for (int a = 0; a < taps[0].count; ++a) {
                                const double w = wzy * taps[0].weight[a];
                                const Complex& cell =
                                    spectrum[(static_cast<std::size_t>(taps[0].cell[a]) * ny +
                                              static_cast<std::size_t>(taps[1].cell[b])) *
                                                 nz +
                                             static_cast<std::size_t>(taps[2].cell[c])];
                                re += w * cell.re;
                                im += w * cell.im;
                            }
                        }
                    }
                    // The sign stands in for the centring swap before the transform.
                    const float sign = ((i + j) & 1) != 0 ? -1.0f : 1.0f;
                    Complex& out =
                        slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)];
                    out.re = sign * static_cast<float>(re);
                    out.im = sign * static_cast<float>(im);
                }
            }
        });
}

void CSpectrumRenderer::ChooseExposure() {
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    const Complex* slice = m_slice.get();
    // The largest value does not depend on the order of the search, so each worker
    // keeps its own and they are combined at the end.
    std::vector<float> brightest(static_cast<std::size_t>(m_pool.ThreadCount()), 0.0f);
    m_pool.ForEach(width, [&](std::size_t i, int worker) {
        float local = brightest[static_cast<std::size_t>(worker)];
        for (std::size_t j = 0; j < height; ++j) {
            local = std::max(local, slice[i * height + j].re);
        }
        brightest[static_cast<std::size_t>(worker)] = local;
    });
    float overall = 0.0f;
    for (float value : brightest) {
        overall = std::max(overall, value);
    }
    g_exposureShift = ChooseExposureShift(overall);
}

void CSpectrumRenderer::FormImage() {
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    const std::int32_t exposureShift = g_exposureShift;
    const Complex* slice = m_slice.get();
    std::uint8_t* image = m_image.get();
    const std::size_t rows = std::min<std::size_t>(kImageRows, height);
    m_pool.ForEach((height + rows - 1) / rows, [&](std::size_t item, int) {
        const std::size_t j0 = item * rows;
        const std::size_t j1 = std::min(height, j0 + rows);
        for (std::size_t i = 0; i < width; ++i) {
            for (std::size_t j = j0; j < j1; ++j) {
                const std::uint8_t grey = GreyValue(slice[i * height + j].re, exposureShift);
                std::uint8_t* pixel = image + 3 * (j * width + i);
                pixel[0] = pixel[1] = pixel[2] = grey;
            }
        }
    });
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
