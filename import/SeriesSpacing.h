#pragma once

// The slice spacing of an image series from the images' positions along the slice
// normal: the smallest gap between neighbours, which every other gap must match within
// a tolerance of 1 % of it (at least 0.001 mm). A gap that is a whole number of spacings
// is a missing slice, any other an uneven one; a gap of 0.001 mm or less means two
// images at the same position.

#include <cstddef>
#include <vector>

enum class SpacingFault { None, SamePosition, MissingSlice, Uneven };

struct SeriesSpacingResult {
    double spacing = 1.0; // the smallest gap; 1 for a series of one image
    SpacingFault fault = SpacingFault::None;
    std::size_t after = 0; // the first faulty gap is from depth `after` - 1 to `after`
    double gap = 0.0;      // that gap
};

// Requires `depths` in ascending order. Reports the first faulty gap in that order, a
// position shared by two images before any other fault.
SeriesSpacingResult SeriesSpacing(const std::vector<double>& depths);
