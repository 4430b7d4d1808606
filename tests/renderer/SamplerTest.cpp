#include "renderer/SliceSampler.h"
#include "renderer/SpectrumRenderer.h"

#include <gtest/gtest.h>

namespace {

// Taps for a sample coordinate as the renderer forms them: truncation toward zero,
// a fraction that is negative for negative positions, cells wrapped periodically.
AxisTaps TapsAt(float position, int extent) {
    CSpectrumRenderer renderer;
    const int t = static_cast<int>(position);
    float weights[AxisTaps::kMaxTaps];
    const int count = renderer.LinearWeights(position - static_cast<float>(t), weights);
    return MakeAxisTaps(t, weights, count, extent);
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
        const AxisTaps taps = TapsAt(c.position, c.extent);
        ASSERT_EQ(taps.count, 2);
        EXPECT_EQ(taps.cell[0], c.upperCell) << c.position;
        EXPECT_EQ(taps.cell[1], c.lowerCell) << c.position;
        EXPECT_FLOAT_EQ(taps.weight[0], c.f) << c.position;
        EXPECT_FLOAT_EQ(taps.weight[1], 1.0f - c.f) << c.position;
    }
}

} // namespace
