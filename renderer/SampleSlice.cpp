// Sampling of the central slice: for every pixel (i, j), the position
// centre + (j - H/2) v + (i - W/2) u in the spectrum, interpolated trilinearly from its
// eight periodic neighbours, times (-1)^(i+j) for the centring swap that follows. The
// sampler is chosen once per slice: masked or remainder wrapping, band-limited or not
// (see TrilinearSampler.h).

#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeEdge.h"
#include "renderer/TrilinearSampler.h"

#include <algorithm>
#include <cstddef>

namespace {

// The edge of the sampler's blocks.
constexpr int kSampleTile = 16;
// How many tile rows ahead the sampler asks for its cells: enough misses in flight to
// cover memory latency, few enough that the lines are still cached when summed.
constexpr int kRowsAhead = 6;

// The slice to fill and the workers to fill it.
struct SliceTarget {
    Complex* slice;
    int width;
    int height;
    WorkerPool& pool;
    // Scales every sample (a wide field's finer sampling).
    float gain;
};

template <typename Sampler, typename Weights>
void SampleInto(const Sampler& sampler, Weights&& weights, const SliceTarget& target) {
    const int width = target.width;
    const int height = target.height;
    const auto column = static_cast<std::size_t>(height);
    Complex* slice = target.slice;
    auto store = [&](int i, int j, const Complex& value) {
        // The sign stands in for the centring swap before the transform.
        const float sign = ((i + j) & 1) != 0 ? -target.gain : target.gain;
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
            Complex& partner =
                slice[static_cast<std::size_t>(ti) * column + static_cast<std::size_t>(tj)];
            partner.re = source.re;
            partner.im = -source.im;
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
    // Tiles at the high ends may be partial when an edge is not a multiple of the tile.
    const int tilesAcross = (width + tileW - 1) / tileW;
    auto blockAt = [&](std::size_t item, int tileH, int rows, bool withMirror) {
        const int i0 = static_cast<int>(item) % tilesAcross * tileW;
        const int j0 = static_cast<int>(item) / tilesAcross * tileH;
        sampleBlock(i0, j0, std::min(tileW, width - i0), std::min(tileH, rows - j0), withMirror);
    };
    if (!mirrored) {
        const int tileH = std::min(kSampleTile, height);
        const int tilesDown = (height + tileH - 1) / tileH;
        target.pool.ForEach(static_cast<std::size_t>(tilesAcross) *
                                static_cast<std::size_t>(tilesDown),
                            [&](std::size_t item, int) { blockAt(item, tileH, height, false); });
        return;
    }
    // Rows 0 .. height/2 - 1 in blocks, each also filling its mirror image in rows
    // height/2 + 1 .. height - 1 (columns 1 and up); then the two lines without a
    // mirror partner: the middle row, and column 0 above it.
    const int half = height / 2;
    const int tileH = std::min(kSampleTile, half);
    const int tilesDown = (half + tileH - 1) / tileH;
    const std::size_t lowerBlocks =
        static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesDown);
    target.pool.ForEach(lowerBlocks + static_cast<std::size_t>(tilesAcross) + 1,
                        [&](std::size_t item, int) {
                            if (item < lowerBlocks) {
                                blockAt(item, tileH, half, true);
                            } else if (item < lowerBlocks + static_cast<std::size_t>(tilesAcross)) {
                                const int i0 = static_cast<int>(item - lowerBlocks) * tileW;
                                sampleBlock(i0, half, std::min(tileW, width - i0), 1, false);
                            } else {
                                for (int j = half + 1; j < height; ++j) {
                                    store(0, j, sampler.Sum(sampler.Taps(0, j, weights)));
                                }
                            }
                        });
}

} // namespace

int CSpectrumRenderer::LinearWeights(float fraction, float* weights) {
    weights[0] = fraction;
    weights[1] = 1.0f - fraction;
    return 2;
}

void CSpectrumRenderer::SampleSlice(const Vec3& u, const Vec3& v, bool bandLimited, float gain) {
    SamplerSetup setup;
    setup.u = u;
    setup.v = v;
    setup.cx = 0.5f * static_cast<float>(m_nx);
    setup.cy = 0.5f * static_cast<float>(m_ny);
    setup.cz = 0.5f * static_cast<float>(m_nz);
    setup.hw = 0.5f * static_cast<float>(m_imageWidth);
    setup.hh = 0.5f * static_cast<float>(m_imageHeight);
    setup.extents[0] = m_nx;
    setup.extents[1] = m_ny;
    setup.extents[2] = m_nz;
    setup.ny = static_cast<std::size_t>(m_ny);
    setup.nz = static_cast<std::size_t>(m_nz);
    setup.spectrum = m_spectrum.get();
    auto weights = [this](float fraction, float* out) { return LinearWeights(fraction, out); };
    SliceTarget target{m_slice.get(), m_imageWidth, m_imageHeight, m_pool, gain};
    const bool mask = IsPowerOfTwo(m_nx) && IsPowerOfTwo(m_ny) && IsPowerOfTwo(m_nz);
    if (mask && !bandLimited) {
        SampleInto(TrilinearSamplerOf<true, false>{setup}, weights, target);
    } else if (!bandLimited) {
        SampleInto(TrilinearSamplerOf<false, false>{setup}, weights, target);
    } else if (mask) {
        SampleInto(TrilinearSamplerOf<true, true>{setup}, weights, target);
    } else {
        SampleInto(TrilinearSamplerOf<false, true>{setup}, weights, target);
    }
}
