#pragma once

// The slice grid of an image series from the images' positions along the slice normal.
// Scanners write positions rounded to one or two decimals, or with a few hundredths of
// a millimetre of jitter, so no gap need equal another: each image gets the index of its
// grid step (counted from its neighbour by the median gap, then by the fitted spacing),
// and the spacing and origin are a least-squares fit of all positions to those indices.
// An image more than `SpacingTolerance` off its grid position makes the series uneven;
// a gap of several grid steps with both ends on the grid is a missing slice; a gap of
// 0.001 mm or less means two images at the same position.

#include <cstddef>
#include <vector>

enum class SpacingFault { None, SamePosition, MissingSlice, Uneven };

struct SeriesSpacingResult {
    double spacing = 1.0; // the fitted grid step; 1 for a series of one image
    double origin = 0.0;  // the fitted position of grid index 0 (the first image's)
    // Each depth's offset from its grid position; the largest in magnitude.
    std::vector<double> deviations;
    double largestDeviation = 0.0;
    double medianGap = 0.0; // what the gaps between neighbours typically are
    SpacingFault fault = SpacingFault::None;
    std::size_t after = 0; // the first faulty gap is from depth `after` - 1 to `after`
    double gap = 0.0;      // that gap
};

// How far off its grid position an image may lie: rounding to one decimal and a few
// hundredths of jitter, 0.1 mm, but never more than a quarter of the spacing.
double SpacingTolerance(double spacing);

// Requires `depths` in ascending order. A position shared by two images is reported
// before any other fault, then the first missing slice or uneven gap in that order; the
// uneven gap reported is the one off its grid steps the most among those touching an
// image that lies too far off the grid.
SeriesSpacingResult SeriesSpacing(const std::vector<double>& depths);
