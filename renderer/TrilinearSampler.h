#pragma once

// The sampler the view runs: the position of slice sample (i, j) in the spectrum, the
// periodic trilinear taps of that position, and their weighted sum. SampleSlice
// drives it in blocks over the worker pool.
//
// Cells wrap with a mask when every extent is a power of two and with a remainder
// otherwise; each is its own instantiation, so the power-of-two path keeps its mask.
// Band-limited sampling is for steps scaled by the voxel spacing: a position outside
// [0, E] on some axis is a frequency beyond that axis's Nyquist limit, which the
// volume does not hold, and gets weight 0 instead of wrapping around onto the
// opposite side of the spectrum.

#include "renderer/BandLimit.h"
#include "renderer/Complex.h"
#include "util/Vec3.h"

#include <cstddef>

// The most taps per axis that a weight function may return.
constexpr int kMaxTaps = 4;

// The cell that tap k reads for a position whose integer part (truncated toward zero,
// not floored) is t: (2E + t - k) mod E. The dividend is not negative (t >= -E:
// positions the view frame can produce lie within N of the cube's centre), so for an
// extent that is a power of two the remainder is a mask.
inline int WrappedTapCell(int truncated, int k, int extent) {
    return (2 * extent + truncated - k) & (extent - 1);
}
inline int WrappedTapCellAnyExtent(int truncated, int k, int extent) {
    return (2 * extent + truncated - k) % extent;
}

// The taps of one sample: for each axis two cells and their weights, slot 0 being
// tap k = -1 (cell t + 1, weight f) and slot 1 tap k = 0 (cell t, weight 1 - f), as the
// linear weights give them. The weight function is still asked for its tap count; a
// count other than two would need more slots here.
struct SampleTaps {
    std::size_t row[2][2]; // (x cell * ny + y cell) * nz, by y slot then x slot
    std::size_t z[2];
    float wx[2];
    float wy[2];
    float wz[2];
};

// What the sampler knows of the spectrum and the view: slice sample (i, j) lies at
// c + (j - hh) v + (i - hw) u in a spectrum of the given extents, element (x, y, z)
// at (x * ny + y) * nz + z.
struct SamplerSetup {
    Vec3 u;
    Vec3 v;
    float cx, cy, cz, hw, hh;
    int extents[3];
    std::size_t ny, nz;
    const Complex* spectrum;
};

template <bool kMaskWrap, bool kBandLimited> struct TrilinearSamplerOf : SamplerSetup {
    // The cell that tap k reads, by mask or by remainder.
    static int Wrap(int truncated, int k, int extent) {
        if constexpr (kMaskWrap) {
            return WrappedTapCell(truncated, k, extent);
        } else {
            return WrappedTapCellAnyExtent(truncated, k, extent);
        }
    }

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
        float w[3][kMaxTaps];
        for (int axis = 0; axis < 3; ++axis) {
            float position = p[axis];
            bool outside = false;
            if constexpr (kBandLimited) {
                outside = !WithinBand(position, extents[axis]);
                position = outside ? 0.0f : position;
            }
            const int t = static_cast<int>(position);
            const float f = position - static_cast<float>(t);
            [[maybe_unused]] const int count = weights(f, w[axis]);
            if (outside) {
                w[axis][0] = w[axis][1] = 0.0f;
            }
            cell[axis][0] = static_cast<std::size_t>(Wrap(t, -1, extents[axis]));
            cell[axis][1] = static_cast<std::size_t>(Wrap(t, 0, extents[axis]));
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

    // Asks memory for the eight cells of `taps` ahead of Sum.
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

// The sampler of power-of-two cubes at unit spacing, the .dat case.
using TrilinearSampler = TrilinearSamplerOf<true, false>;
