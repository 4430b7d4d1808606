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
// How many tile rows ahead the sampler asks for its cells: enough misses in flight to
// cover memory latency, few enough that the lines are still cached when summed.
constexpr int kRowsAhead = 6;
// The grey conversion's tiles: 64 pixels are 192 bytes, three whole cache lines of
// an image row, so no two workers write into one line.
constexpr int kImageTileWidth = 64;
constexpr int kImageTileHeight = 16;

Vec3 UnitDirection(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / length, dy / length, dz / length};
}

// The taps of one sample: for each axis two cells and their weights, slot 0 being
// tap k = -1 (cell t + 1, weight f) and slot 1 tap k = 0 (cell t, weight 1 - f), as the
// linear weights give them. The weight function is still asked for its tap count; a
// count other than two would need the general sampler.
struct SampleTaps {
    std::size_t row[2][2]; // (x cell * ny + y cell) * nz, by y slot then x slot
    std::size_t z[2];
    float wx[2];
    float wy[2];
    float wz[2];
};

struct TrilinearSampler {
    Vec3 u;
    Vec3 v;
    float cx, cy, cz, hw, hh;
    int extents[3];
    std::size_t ny, nz;
    const Complex* spectrum;

    // Sample position, integer parts and fractions exactly as the view defines them.
    template <typename Weights> SampleTaps Taps(int i, int j, Weights&& weights) const {
        const float r = static_cast<float>(j) - hh;
        const float s = static_cast<float>(i) - hw;
        const float p[3] = {(cx + r * v.x) + s * u.x, (cy + r * v.y) + s * u.y,
                            (cz + r * v.z) + s * u.z};
        std::size_t cell[3][2];
        float w[3][AxisTaps::kMaxTaps];
        for (int axis = 0; axis < 3; ++axis) {
            const int t = static_cast<int>(p[axis]);
            const float f = p[axis] - static_cast<float>(t);
            [[maybe_unused]] const int count = weights(f, w[axis]);
            cell[axis][0] = static_cast<std::size_t>(WrappedTapCell(t, -1, extents[axis]));
            cell[axis][1] = static_cast<std::size_t>(WrappedTapCell(t, 0, extents[axis]));
        }
        SampleTaps taps;
        for (int b = 0; b < 2; ++b) {
            for (int a = 0; a < 2; ++a) {
                taps.row[b][a] = (cell[0][a] * ny + cell[1][b]) * nz;
            }
        }
        for (int k = 0; k < 2; ++k) {
            taps.z[k] = cell[2][k];
            taps.wx[k] = w[0][k];
            taps.wy[k] = w[1][k];
            taps.wz[k] = w[2][k];
        }
        return taps;
    }

    void Prefetch(const SampleTaps& taps) const {
        for (const auto& rows : taps.row) {
            for (const std::size_t row : rows) {
                __builtin_prefetch(spectrum + row + taps.z[0]);
                __builtin_prefetch(spectrum + row + taps.z[1]);
            }
        }
    }

    // z taps outermost, then y, then x; weights (wz * wy) * wx and sums in double.
    Complex Sum(const SampleTaps& taps) const {
        double re = 0.0;
        double im = 0.0;
        for (int c = 0; c < 2; ++c) {
            for (int b = 0; b < 2; ++b) {
                const double wzy = static_cast<double>(taps.wz[c]) * taps.wy[b];
                for (int a = 0; a < 2; ++a) {
                    const double w = wzy * taps.wx[a];
                    const Complex& cell = spectrum[taps.row[b][a] + taps.z[c]];
                    re += w * cell.re;
                    im += w * cell.im;
                }
            }
        }
        return Complex{static_cast<float>(re), static_cast<float>(im)};
    }
};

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
    if (g_exposureShift == 0) {
        // The exposure needs the brightest value of all of the slice before any pixel
        // can be converted. The largest value does not depend on the order of the
        // search, so each worker keeps its own as it stores its results.
        struct alignas(64) Brightest {
            float value = 0.0f;
        };
        std::vector<Brightest> brightest(static_cast<std::size_t>(m_pool.ThreadCount()));
        m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, true,
                                 [&](int worker, std::size_t, std::size_t, float real) {
                                     float& value =
                                         brightest[static_cast<std::size_t>(worker)].value;
                                     value = std::max(value, real);
                                 });
        float overall = 0.0f;
        for (const Brightest& each : brightest) {
            overall = std::max(overall, each.value);
        }
        g_exposureShift = ChooseExposureShift(overall);
        FormImage();
        return;
    }
    // Every later image: each pixel is converted as soon as its value is stored.
    const std::int32_t exposureShift = g_exposureShift;
    const auto width = static_cast<std::size_t>(m_imageWidth);
    std::uint8_t* image = m_image.get();
    m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, true,
                             [=](int, std::size_t i, std::size_t j, float real) {
                                 std::uint8_t* pixel = image + 3 * (j * width + i);
                                 pixel[0] = pixel[1] = pixel[2] = GreyValue(real, exposureShift);
                             });
}

void CSpectrumRenderer::SampleSlice(const Vec3& u, const Vec3& v) {
    TrilinearSampler sampler;
    sampler.u = u;
    sampler.v = v;
    sampler.cx = 0.5f * static_cast<float>(m_nx);
    sampler.cy = 0.5f * static_cast<float>(m_ny);
    sampler.cz = 0.5f * static_cast<float>(m_nz);
    sampler.hw = 0.5f * static_cast<float>(m_imageWidth);
    sampler.hh = 0.5f * static_cast<float>(m_imageHeight);
    sampler.extents[0] = m_nx;
    sampler.extents[1] = m_ny;
    sampler.extents[2] = m_nz;
    sampler.ny = static_cast<std::size_t>(m_ny);
    sampler.nz = static_cast<std::size_t>(m_nz);
    sampler.spectrum = m_spectrum.get();
    auto weights = [this](float fraction, float* out) { return LinearWeights(fraction, out); };

    const auto height = static_cast<std::size_t>(m_imageHeight);
    Complex* slice = m_slice.get();
    const int tileW = std::min(kSampleTile, m_imageWidth);
    const int tileH = std::min(kSampleTile, m_imageHeight);
    const int tilesAcross = m_imageWidth / tileW;
    const int tilesUp = m_imageHeight / tileH;
    m_pool.ForEach(static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesUp),
                   [&](std::size_t item, int) {
                       const int i0 = static_cast<int>(item) % tilesAcross * tileW;
                       const int j0 = static_cast<int>(item) / tilesAcross * tileH;
                       // Rows of the tile are pipelined: the cells of the rows a few ahead
                       // are requested from memory while the current row is summed.
                       SampleTaps rowTaps[kRowsAhead + 1][kSampleTile];
                       auto request = [&](int j) {
                           SampleTaps* taps = rowTaps[(j - j0) % (kRowsAhead + 1)];
                           for (int i = 0; i < tileW; ++i) {
                               taps[i] = sampler.Taps(i0 + i, j, weights);
                               sampler.Prefetch(taps[i]);
                           }
                       };
                       for (int j = j0; j < std::min(j0 + kRowsAhead, j0 + tileH); ++j) {
                           request(j);
                       }
                       for (int j = j0; j < j0 + tileH; ++j) {
                           if (j + kRowsAhead < j0 + tileH) {
                               request(j + kRowsAhead);
                           }
                           const SampleTaps* current = rowTaps[(j - j0) % (kRowsAhead + 1)];
                           for (int i = 0; i < tileW; ++i) {
                               const Complex value = sampler.Sum(current[i]);
                               // The sign stands in for the centring swap before the transform.
                               const float sign = ((i0 + i + j) & 1) != 0 ? -1.0f : 1.0f;
                               Complex& out = slice[static_cast<std::size_t>(i0 + i) * height +
                                                    static_cast<std::size_t>(j)];
                               out.re = sign * value.re;
                               out.im = sign * value.im;
                           }
                       }
                   });
}

void CSpectrumRenderer::FormImage() {
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    const std::int32_t exposureShift = g_exposureShift;
    const Complex* slice = m_slice.get();
    std::uint8_t* image = m_image.get();
    // Tiles: the slice is read along j and the image written along i.
    const std::size_t tileW = std::min<std::size_t>(kImageTileWidth, width);
    const std::size_t tileH = std::min<std::size_t>(kImageTileHeight, height);
    const std::size_t tilesAcross = width / tileW;
    m_pool.ForEach(tilesAcross * (height / tileH), [&](std::size_t item, int) {
        const std::size_t i0 = item % tilesAcross * tileW;
        const std::size_t j0 = item / tilesAcross * tileH;
        for (std::size_t j = j0; j < j0 + tileH; ++j) {
            std::uint8_t* pixel = image + 3 * (j * width + i0);
            for (std::size_t i = i0; i < i0 + tileW; ++i, pixel += 3) {
                const std::uint8_t grey = GreyValue(slice[i * height + j].re, exposureShift);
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
