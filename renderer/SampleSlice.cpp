// Sampling of the central slice: for every pixel (i, j), the position
// centre + (j - H/2) v + (i - W/2) u in the spectrum, interpolated trilinearly from its
// eight periodic neighbours, times (-1)^(i+j) for the centring swap that follows.

#include "renderer/SpectrumRenderer.h"

#include "renderer/SliceSampler.h"

#include <algorithm>
#include <cstddef>

namespace {

// The edge of the sampler's blocks.
constexpr int kSampleTile = 16;
// How many tile rows ahead the sampler asks for its cells: enough misses in flight to
// cover memory latency, few enough that the lines are still cached when summed.
constexpr int kRowsAhead = 6;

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

    // The position of sample (i, j) in the spectrum, exactly as the view defines it.
    void Position(int i, int j, float p[3]) const {
        const float r = static_cast<float>(j) - hh;
        const float s = static_cast<float>(i) - hw;
        p[0] = (cx + r * v.x) + s * u.x;
        p[1] = (cy + r * v.y) + s * u.y;
        p[2] = (cz + r * v.z) + s * u.z;
    }

    // True when sample (i, j) lies within [0, E] on every axis of extent E.
    bool InsideCube(int i, int j) const {
        float p[3];
        Position(i, j, p);
        for (int axis = 0; axis < 3; ++axis) {
            if (!(p[axis] >= 0.0f && p[axis] <= static_cast<float>(extents[axis]))) {
                return false;
            }
        }
        return true;
    }

    // Integer parts and fractions of the position exactly as the view defines them.
    template <typename Weights> SampleTaps Taps(int i, int j, Weights&& weights) const {
        float p[3];
        Position(i, j, p);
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

void CSpectrumRenderer::SampleSlice(const Vec3& u, const Vec3& v, float gain) {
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

    const int width = m_imageWidth;
    const int height = m_imageHeight;
    const auto column = static_cast<std::size_t>(height);
    Complex* slice = m_slice.get();
    auto store = [&](int i, int j, const Complex& value) {
        // The sign stands in for the centring swap before the transform.
        const float sign = ((i + j) & 1) != 0 ? -gain : gain;
        Complex& out = slice[static_cast<std::size_t>(i) * column + static_cast<std::size_t>(j)];
        out.re = sign * value.re;
        out.im = sign * value.im;
    };

    // The volume is real, so its spectrum is Hermitian about the centre and so is the
    // central slice: the sample at (i, j) is the conjugate of the sample at
    // (width - i, height - j), the two positions being mirror images about the centre.
    // The upper half of the slice is copied from the lower, which halves the reads of
    // the spectrum. The mirror holds only where the sample positions of both lie
    // within [0, N] on every axis (truncation toward zero breaks it below 0), so
    // samples outside that are taken from the spectrum as usual.
    const bool mirrored = width == height && width >= 2 && width % 2 == 0;
    auto mirror = [&](int i, int j) {
        // (i, j) has been stored; (width - i, height - j) has the same sign.
        const int ti = width - i;
        const int tj = height - j;
        if (sampler.InsideCube(ti, tj)) {
            const Complex& source =
                slice[static_cast<std::size_t>(i) * column + static_cast<std::size_t>(j)];
            Complex& target =
                slice[static_cast<std::size_t>(ti) * column + static_cast<std::size_t>(tj)];
            target.re = source.re;
            target.im = -source.im;
        } else {
            store(ti, tj, sampler.Sum(sampler.Taps(ti, tj, weights)));
        }
    };

    // Blocks of w x h samples; 16 x 16 samples of a slice touch neighbouring cells of
    // the spectrum, which the block's later samples then find in cache. The rows of a
    // block are pipelined: the cells of the rows a few ahead are requested from memory
    // while the current row is summed.
    auto sampleBlock = [&](int i0, int j0, int w, int h, bool withMirror) {
        SampleTaps rowTaps[kRowsAhead + 1][kSampleTile];
        auto request = [&](int j) {
            SampleTaps* taps = rowTaps[(j - j0) % (kRowsAhead + 1)];
            for (int i = 0; i < w; ++i) {
                taps[i] = sampler.Taps(i0 + i, j, weights);
                sampler.Prefetch(taps[i]);
            }
        };
        for (int j = j0; j < std::min(j0 + kRowsAhead, j0 + h); ++j) {
            request(j);
        }
        for (int j = j0; j < j0 + h; ++j) {
            if (j + kRowsAhead < j0 + h) {
                request(j + kRowsAhead);
            }
            const SampleTaps* current = rowTaps[(j - j0) % (kRowsAhead + 1)];
            for (int i = 0; i < w; ++i) {
                store(i0 + i, j, sampler.Sum(current[i]));
            }
        }
        if (withMirror) {
            for (int j = std::max(j0, 1); j < j0 + h; ++j) {
                for (int i = std::max(i0, 1); i < i0 + w; ++i) {
                    mirror(i, j);
                }
            }
        }
    };

    const int tileW = std::min(kSampleTile, width);
    const int tilesAcross = width / tileW;
    if (!mirrored) {
        const int tileH = std::min(kSampleTile, height);
        m_pool.ForEach(
            static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(height / tileH),
            [&](std::size_t item, int) {
                sampleBlock(static_cast<int>(item) % tilesAcross * tileW,
                            static_cast<int>(item) / tilesAcross * tileH, tileW, tileH, false);
            });
        return;
    }
    // Rows 0 .. height/2 - 1 in blocks, each also filling its mirror image in rows
    // height/2 + 1 .. height - 1 (columns 1 and up); then the two lines without a
    // mirror partner: the middle row, and column 0 above it.
    const int half = height / 2;
    const int tileH = std::min(kSampleTile, half);
    const std::size_t lowerBlocks =
        static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(half / tileH);
    m_pool.ForEach(
        lowerBlocks + static_cast<std::size_t>(tilesAcross) + 1, [&](std::size_t item, int) {
            if (item < lowerBlocks) {
                sampleBlock(static_cast<int>(item) % tilesAcross * tileW,
                            static_cast<int>(item) / tilesAcross * tileH, tileW, tileH, true);
            } else if (item < lowerBlocks + static_cast<std::size_t>(tilesAcross)) {
                sampleBlock(static_cast<int>(item - lowerBlocks) * tileW, half, tileW, 1, false);
            } else {
                for (int j = half + 1; j < height; ++j) {
                    store(0, j, sampler.Sum(sampler.Taps(0, j, weights)));
                }
            }
        });
}
