// The slice spacing of a series straight from the positions along the normal: the
// smallest gap is the spacing, a gap within 1 % of it (at least 0.001 mm) is even, a
// whole number of spacings is a missing slice, anything else uneven, and 0.001 mm or
// less two images at one position. Each row states the positions and what follows;
// the spacing is compared to 1e-12 mm.

#include "import/SeriesSpacing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct SpacingCase {
    const char* label;
    std::vector<double> depths;
    double spacing;
    SpacingFault fault;
    std::size_t after; // the faulty gap ends at this depth (when there is a fault)
    double gap;
};

void PrintTo(const SpacingCase& c, std::ostream* out) {
    *out << c.label;
}

const SpacingCase kCases[] = {
    {"OneImage", {5.0}, 1.0, SpacingFault::None, 0, 0.0},
    {"Even", {-3.0, -1.0, 1.0, 3.0}, 2.0, SpacingFault::None, 0, 0.0},
    {"SmallestGapIsTheSpacing", {0.0, 2.0, 3.99, 5.99}, 1.99, SpacingFault::None, 0, 0.0},
    {"JustInsideTheTolerance", {0.0, 2.0, 4.0199}, 2.0, SpacingFault::None, 0, 0.0},
    {"JustOutsideTheTolerance", {0.0, 2.0, 4.0201}, 2.0, SpacingFault::Uneven, 2, 2.0201},
    {"TheToleranceIsAtLeastAThousandth", {0.0, 0.05, 0.1009}, 0.05, SpacingFault::None, 0, 0.0},
    {"PastTheThousandth", {0.0, 0.05, 0.1011}, 0.05, SpacingFault::Uneven, 2, 0.0511},
    {"Missing", {0.0, 2.0, 4.0, 8.0, 10.0}, 2.0, SpacingFault::MissingSlice, 3, 4.0},
    {"TwoMissingJustInside", {0.0, 2.0, 8.0199}, 2.0, SpacingFault::MissingSlice, 2, 6.0199},
    {"TwoMissingJustOutside", {0.0, 2.0, 8.0201}, 2.0, SpacingFault::Uneven, 2, 6.0201},
    {"Uneven", {0.0, 2.0, 4.0, 6.5, 8.5}, 2.0, SpacingFault::Uneven, 3, 2.5},
    {"Duplicate", {0.0, 2.0, 2.0, 4.0}, 2.0, SpacingFault::SamePosition, 2, 0.0},
    {"WithinAThousandthIsDuplicate",
     {0.0, 2.0, 2.001, 4.0},
     2.0,
     SpacingFault::SamePosition,
     2,
     0.001},
    {"DuplicateFoundBeforeAnEarlierUnevenGap",
     {0.0, 3.0, 4.0, 4.0},
     1.0,
     SpacingFault::SamePosition,
     3,
     0.0},
    {"FirstOfTwoFaults", {0.0, 1.0, 3.0, 4.5}, 1.0, SpacingFault::MissingSlice, 2, 2.0},
};

class SeriesSpacingTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(SeriesSpacingTest, FindsTheSpacingOrTheFirstFaultyGap) {
    const SpacingCase& c = GetParam();
    const SeriesSpacingResult result = SeriesSpacing(c.depths);
    EXPECT_EQ(result.fault, c.fault);
    if (c.fault == SpacingFault::SamePosition) {
        // Found before the smallest gap is known, so no spacing is promised.
        EXPECT_EQ(result.after, c.after);
        EXPECT_NEAR(result.gap, c.gap, 1e-12);
        return;
    }
    EXPECT_NEAR(result.spacing, c.spacing, 1e-12);
    if (c.fault != SpacingFault::None) {
        EXPECT_EQ(result.after, c.after);
        EXPECT_NEAR(result.gap, c.gap, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, SeriesSpacingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SpacingCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
