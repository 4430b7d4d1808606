// The taps that the view's sampler forms for a position: truncation toward zero, a
// fraction that is negative for negative positions, cells wrapped periodically.

#include "renderer/SpectrumRenderer.h"
#include "renderer/TrilinearSampler.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// The sampler's taps for sample (0, 0) placed at `position` on all three axes of a
// cube of edge `extent`.
SampleTaps TapsAt(float position, int extent) {
    CSpectrumRenderer renderer;
    TrilinearSampler sampler{};
    sampler.cx = sampler.cy = sampler.cz = position;
    sampler.extents[0] = sampler.extents[1] = sampler.extents[2] = extent;
    sampler.ny = sampler.nz = static_cast<std::size_t>(extent);
    return sampler.Taps(0, 0, [&](float fraction, float* weights) {
        return renderer.LinearWeights(fraction, weights);
    });
}

TEST(SamplerTest, LinearWeightsAreFractionThenComplement) {
    CSpectrumRenderer renderer;
    float weights[2];
    EXPECT_EQ(renderer.LinearWeights(0.25f, weights), 2);
    EXPECT_EQ(weights[0], 0.25f);
    EXPECT_EQ(weights[1], 0.75f);
}

TEST(SamplerTest, TapsWrapAtBothEndsOfTheAxis) {
    const struct {
        float position;
        int extent;
        int upperCell, lowerCell; // cells with weight f and 1 - f
        float f;
    } cases[] = {
        {3.0f, 8, 4, 3, 0.0f}, // on the grid: the upper tap carries nothing
        {3.25f, 8, 4, 3, 0.25f},
        {-0.25f, 8, 1, 0, -0.25f}, // truncation, not floor: weights -0.25 and 1.25
        {-1.5f, 8, 0, 7, -0.5f},   // t = -1: cells 0 and E - 1
        {7.5f, 8, 0, 7, 0.5f},     // upper edge E - 0.5
        {8.0f, 8, 1, 0, 0.0f},     // E and beyond reduce modulo E
        {11.75f, 8, 4, 3, 0.75f},
        {0.5f, 1, 0, 0, 0.5f}, // an edge of 1 has one cell
    };
    for (const auto& c : cases) {
        const SampleTaps taps = TapsAt(c.position, c.extent);
        const auto e = static_cast<std::size_t>(c.extent);
        const std::size_t cells[2] = {static_cast<std::size_t>(c.upperCell),
                                      static_cast<std::size_t>(c.lowerCell)};
        EXPECT_EQ(taps.z[0], cells[0]) << c.position;
        EXPECT_EQ(taps.z[1], cells[1]) << c.position;
        for (int b = 0; b < 2; ++b) {
            for (int a = 0; a < 2; ++a) {
                EXPECT_EQ(taps.row[b][a], (cells[a] * e + cells[b]) * e) << c.position;
            }
        }
        for (const float* w : {taps.wx, taps.wy, taps.wz}) {
            EXPECT_FLOAT_EQ(w[0], c.f) << c.position;
            EXPECT_FLOAT_EQ(w[1], 1.0f - c.f) << c.position;
        }
    }
}

} // namespace
