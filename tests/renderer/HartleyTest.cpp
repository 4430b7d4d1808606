/*
 * Checks the renderer's in-place Hartley transform against small results known by hand, against a
 * direct sum, and against its own inverse. The tests go through a helper that transforms a copy,
 * so the input stays available for comparison.
 */
#include "renderer/SpectrumRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// The transform takes the number of samples, not of floats: 8 floats with stride 2 are 4 samples.
std::vector<float> Hartley(std::vector<float> data, int stride = 1) {
    CSpectrumRenderer renderer;
    renderer.HartleyTransform(data.data(), static_cast<unsigned>(data.size() / stride), stride);
    return data;
}

void ExpectNear(const std::vector<float>& got, const std::vector<double>& expected,
                double tolerance) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k], expected[k], tolerance) << "sample " << k;
    }
}

TEST(HartleyTest, KnownTransforms) {
    // For 1 to 8, F[1] = -4 + 9.657i, so H[1] = -4 - 9.657 = -13.657, which is -8 - r.
    const double r = 4.0 * std::numbers::sqrt2;
    const struct {
        std::vector<float> input;
        std::vector<double> output;
    } cases[] = {
        {{5.0f}, {5.0}},
        {{1, 2}, {3, -1}},
        {{1, 0, 0, 0}, {1, 1, 1, 1}},
        {{0, 1, 0, 0}, {1, 1, -1, -1}},
        {{1, 2, 3, 4}, {10, -4, -2, 0}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {36, -8 - r, -8, -r, -4, -8 + r, 0, r}},
    };
    for (const auto& c : cases) {
        ExpectNear(Hartley(c.input), c.output, 1e-5);
    }
}

TEST(HartleyTest, CountsThatAreNotPowersOfTwoLeaveTheDataAlone) {
    const std::vector<float> six = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Hartley(six), six);
    std::vector<float> none = {7.0f};
    CSpectrumRenderer renderer;
    renderer.HartleyTransform(none.data(), 0, 1);
    EXPECT_EQ(none[0], 7.0f);
}

// The 9s must survive untouched, while 1, 2, 3, 4 become 10, -4, -2, 0 as without a stride.
TEST(HartleyTest, StrideSkipsTheFloatsBetweenSamples) {
    ExpectNear(Hartley({1, 9, 2, 9, 3, 9, 4, 9}, 2), {10, 9, -4, 9, -2, 9, 0, 9}, 1e-5);
}

// For real x, H[k] = Re F[k] - Im F[k] with F the DFT; a direct sum is the truth.
TEST(HartleyTest, AgreesWithTheDefinitionAndIsItsOwnInverseTimesN) {
    for (unsigned n : {16u, 64u, 1024u}) {
        // Seeding with n gives the same samples on every run.
        std::mt19937 random(n);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::vector<float> x(n);
        for (float& v : x)
            v = value(random);

        std::vector<double> expected(n);
        for (unsigned k = 0; k < n; ++k) {
            for (unsigned m = 0; m < n; ++m) {
                const double angle = 2.0 * std::numbers::pi * k * m / n;
                expected[k] += x[m] * (std::cos(angle) + std::sin(angle));
            }
        }
        const std::vector<float> once = Hartley(x);
        // The tolerance grows with n because the sums do: about 0.002 for 1024 samples.
        ExpectNear(once, expected, 2e-6 * n);

        // The transform does not divide by n, so applying it twice gives n times the input.
        const std::vector<float> twice = Hartley(once);
        std::vector<double> scaled(n);
        for (unsigned k = 0; k < n; ++k)
            scaled[k] = static_cast<double>(n) * x[k];
        ExpectNear(twice, scaled, 2e-6 * n);
    }
}

} // namespace
