#pragma once

// The central slice of the current view sampled as plainly as it can be written:
// each pixel's position from the frame's unit axes, the periodic taps of every axis
// with a remainder per tap, and the trilinear sum in double, pixel by pixel on the
// calling thread. The benchmark times it as the single-threaded view; the tests
// hold the parallel sampler's slice against it.

#include "renderer/SpectrumRenderer.h"
#include "util/Vec3.h"

#include <cstddef>

// The taps along one axis of extent E for a sample position whose integer part
// (truncated toward zero, not floored) is t: tap k = -n/2 .. n/2-1 reads cell
// (2E + t - k) mod E with weight weight[k + n/2], n being the tap count that the
// weight function returned. For linear weights (f, 1 - f): cell t + 1 gets f and
// cell t gets 1 - f, both wrapped into 0 .. E-1.
struct AxisTaps {
    static constexpr int kMaxTaps = 4;
    int count = 0;
    int cell[kMaxTaps] = {};
    float weight[kMaxTaps] = {};
};

// Requires tapCount <= AxisTaps::kMaxTaps and t >= -E.
inline AxisTaps MakeAxisTaps(int truncated, const float* weights, int tapCount, int extent) {
    AxisTaps taps;
    taps.count = tapCount;
    for (int k = -tapCount / 2; k < tapCount / 2; ++k) {
        const int slot = k + tapCount / 2;
        taps.cell[slot] = (2 * extent + truncated - k) % extent;
        taps.weight[slot] = weights[slot];
    }
    return taps;
}

// Linear interpolation's two weights: f for the upper tap, 1 - f for the lower.
inline int PlainLinearWeights(float fraction, float* weights) {
    weights[0] = fraction;
    weights[1] = 1.0f - fraction;
    return 2;
}

// Calls store(i, j, re, im) with the sum of every pixel (i, j) of renderer's slice,
// row j by row, taps z outermost, then y, then x, weights (wz * wy) * wx. Requires
// renderer.HasVolume().
template <typename Store> void PlainSampleSlice(const CSpectrumRenderer& renderer, Store&& store) {
    const CSpectrumRenderer& r = renderer;
    const Vec3 u = UnitDirection(r.m_eye, r.m_xEnd);
    const Vec3 v = UnitDirection(r.m_eye, r.m_yEnd);
    const float cx = 0.5f * static_cast<float>(r.m_nx);
    const float cy = 0.5f * static_cast<float>(r.m_ny);
    const float cz = 0.5f * static_cast<float>(r.m_nz);
    const float hw = 0.5f * static_cast<float>(r.m_imageWidth);
    const float hh = 0.5f * static_cast<float>(r.m_imageHeight);
    const auto ny = static_cast<std::size_t>(r.m_ny);
    const auto nz = static_cast<std::size_t>(r.m_nz);
    const int extents[3] = {r.m_nx, r.m_ny, r.m_nz};
    for (int j = 0; j < r.m_imageHeight; ++j) {
        const float rr = static_cast<float>(j) - hh;
        for (int i = 0; i < r.m_imageWidth; ++i) {
            const float s = static_cast<float>(i) - hw;
            const float p[3] = {(cx + rr * v.x) + s * u.x, (cy + rr * v.y) + s * u.y,
                                (cz + rr * v.z) + s * u.z};
            AxisTaps taps[3];
            for (int axis = 0; axis < 3; ++axis) {
                const int t = static_cast<int>(p[axis]);
                const float f = p[axis] - static_cast<float>(t);
                float weights[AxisTaps::kMaxTaps];
                const int count = PlainLinearWeights(f, weights);
                taps[axis] = MakeAxisTaps(t, weights, count, extents[axis]);
            }
            double re = 0.0;
            double im = 0.0;
            for (int c = 0; c < taps[2].count; ++c) {
                for (int b = 0; b < taps[1].count; ++b) {
                    const double wzy = static_cast<double>(taps[2].weight[c]) * taps[1].weight[b];
                    for (int a = 0; a < taps[0].count; ++a) {
                        const double w = wzy * taps[0].weight[a];
                        const std::size_t index = (static_cast<std::size_t>(taps[0].cell[a]) * ny +
                                                   static_cast<std::size_t>(taps[1].cell[b])) *
                                                      nz +
                                                  static_cast<std::size_t>(taps[2].cell[c]);
                        re += w * r.m_spectrum[index].re;
                        im += w * r.m_spectrum[index].im;
                    }
                }
            }
            store(i, j, re, im);
        }
    }
}
