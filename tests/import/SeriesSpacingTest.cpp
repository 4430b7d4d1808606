// The slice grid of a series straight from the positions along the normal: the spacing
// is a least-squares fit of all positions (not the smallest gap), positions rounded to
// one or two decimals or jittered by a few hundredths open, an image more than 0.1 mm
// (at most a quarter of the spacing) off the grid makes the series uneven, a gap of
// several steps is a missing slice, and 0.001 mm or less two images at one position.
// Each row states the positions and what follows; the spacing is compared to the
// row's tolerance: 1e-12 mm where the fit is exact, else against the spacing the
// positions were rounded or jittered from.

#include "import/SeriesSpacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

struct SpacingCase {
    const char* label;
    std::vector<double> depths;
    double spacing;
    double tolerance; // of the spacing
    SpacingFault fault;
    std::size_t after; // the faulty gap ends at this depth (when there is a fault)
    double gap;
};

void PrintTo(const SpacingCase& c, std::ostream* out) {
    *out << c.label;
}

// `count` positions `step` apart, rounded to `decimals`, without the one at `skip`.
std::vector<double> Rounded(double step, int count, int decimals, int skip = -1) {
    const double scale = std::pow(10.0, decimals);
    std::vector<double> depths;
    for (int k = 0; k < count; ++k) {
        if (k != skip) {
            depths.push_back(std::round(k * step * scale) / scale);
        }
    }
    return depths;
}

// `count` positions `step` apart, each moved by up to `most` in a fixed pattern.
std::vector<double> Jittered(double step, int count, double most) {
    std::vector<double> depths;
    depths.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        depths.push_back(k * step + most * ((k * 7) % 5 - 2) / 2.0);
    }
    return depths;
}

constexpr double kExact = 1e-12;

const SpacingCase kCases[] = {
    {"OneImage", {5.0}, 1.0, kExact, SpacingFault::None, 0, 0.0},
    {"Even", {-3.0, -1.0, 1.0, 3.0}, 2.0, kExact, SpacingFault::None, 0, 0.0},
    // Indices 0..3: the slope of the line through the four is 9.98 / 5.
    {"TheFitNotTheSmallestGap", {0.0, 2.0, 3.99, 5.99}, 1.996, kExact, SpacingFault::None, 0, 0.0},
    {"RoundedToTwoDecimals", Rounded(0.625, 40, 2), 0.625, 1e-3, SpacingFault::None, 0, 0.0},
    {"RoundedToOneDecimal", Rounded(1.25, 40, 1), 1.25, 2e-3, SpacingFault::None, 0, 0.0},
    {"ThinSlicesRoundedToOneDecimal", Rounded(0.625, 40, 1), 0.625, 2e-3, SpacingFault::None, 0,
     0.0},
    {"SevenTenthsToOneDecimal", Rounded(0.7, 40, 1), 0.7, 1e-9, SpacingFault::None, 0, 0.0},
    {"JitteredByHundredths", Jittered(1.0, 30, 0.03), 1.0, 3e-3, SpacingFault::None, 0, 0.0},
    // The middle image moved by d lies 0.8 d off the fitted grid; the spacing stays.
    {"OffTheGridWithinTheTolerance",
     {0.0, 2.0, 4.12, 6.0, 8.0},
     2.0,
     kExact,
     SpacingFault::None,
     0,
     0.0},
    {"OffTheGridPastTheTolerance",
     {0.0, 2.0, 4.13, 6.0, 8.0},
     2.0,
     kExact,
     SpacingFault::Uneven,
     2,
     2.13},
    {"TheToleranceIsAtMostAQuarterOfTheSpacing",
     {0.0, 0.2, 0.46, 0.6, 0.8},
     0.2,
     kExact,
     SpacingFault::None,
     0,
     0.0},
    {"PastAQuarterOfTheSpacing",
     {0.0, 0.2, 0.47, 0.6, 0.8},
     0.2,
     kExact,
     SpacingFault::Uneven,
     2,
     0.27},
    {"Missing", {0.0, 2.0, 4.0, 8.0, 10.0}, 2.0, kExact, SpacingFault::MissingSlice, 3, 4.0},
    {"MissingFromARoundedSeries", Rounded(0.625, 40, 2, 20), 0.625, 1e-3,
     SpacingFault::MissingSlice, 20, 1.25},
    {"TwoMissing", {0.0, 2.0, 8.0, 10.0}, 2.0, kExact, SpacingFault::MissingSlice, 2, 6.0},
    // Rounded to three steps, the gap leaves the images after it half a step off.
    {"TwoAndAHalfSteps", {0.0, 2.0, 4.0, 9.0, 11.0, 13.0}, 0.0, -1.0, SpacingFault::Uneven, 3, 5.0},
    // Indices 0..5: the slope is 37.25 / 17.5.
    {"Uneven", {0.0, 2.0, 4.0, 6.5, 8.5, 10.5}, 37.25 / 17.5, kExact, SpacingFault::Uneven, 3, 2.5},
    {"MissingBeforeUneven",
     {0.0, 2.0, 4.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0, 22.0, 24.5, 26.5},
     0.0,
     -1.0,
     SpacingFault::MissingSlice,
     3,
     4.0},
    {"UnevenBeforeMissing",
     {0.0, 2.0, 4.5, 6.5, 8.5, 10.5, 12.5, 16.5, 18.5, 20.5},
     0.0,
     -1.0,
     SpacingFault::Uneven,
     2,
     2.5},
    {"Duplicate", {0.0, 2.0, 2.0, 4.0}, 0.0, -1.0, SpacingFault::SamePosition, 2, 0.0},
    {"WithinAThousandthIsDuplicate",
     {0.0, 2.0, 2.001, 4.0},
     0.0,
     -1.0,
     SpacingFault::SamePosition,
     2,
     0.001},
    {"DuplicateFoundBeforeAnEarlierUnevenGap",
     {0.0, 3.0, 4.0, 4.0},
     0.0,
     -1.0,
     SpacingFault::SamePosition,
     3,
     0.0},
};

class SeriesSpacingTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(SeriesSpacingTest, FitsTheGridOrFindsTheFirstFaultyGap) {
    const SpacingCase& c = GetParam();
    const SeriesSpacingResult result = SeriesSpacing(c.depths);
    EXPECT_EQ(result.fault, c.fault);
    if (c.tolerance >= 0.0) {
        EXPECT_NEAR(result.spacing, c.spacing, c.tolerance);
    }
    if (c.fault != SpacingFault::None) {
        EXPECT_EQ(result.after, c.after);
        EXPECT_NEAR(result.gap, c.gap, 1e-9);
        return;
    }
    // Every image within the tolerance of its grid position, which the deviations say.
    ASSERT_EQ(result.deviations.size(), c.depths.size());
    for (std::size_t i = 0; i < c.depths.size(); ++i) {
        const double grid = result.origin + result.spacing * static_cast<double>(i);
        EXPECT_NEAR(c.depths[i] - grid, result.deviations[i], 1e-9);
        EXPECT_LE(std::fabs(result.deviations[i]), SpacingTolerance(result.spacing) + 1e-12);
        EXPECT_LE(std::fabs(result.deviations[i]), std::fabs(result.largestDeviation));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, SeriesSpacingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SpacingCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
