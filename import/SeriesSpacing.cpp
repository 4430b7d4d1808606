#include "import/SeriesSpacing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSamePosition = 1e-3;

// Grid indices counted from neighbour to neighbour, each gap being at least one step.
std::vector<double> GridIndices(const std::vector<double>& depths, double step) {
    std::vector<double> indices(depths.size(), 0.0);
    for (std::size_t i = 1; i < depths.size(); ++i) {
        indices[i] = indices[i - 1] + std::max(1.0, std::round((depths[i] - depths[i - 1]) / step));
    }
    return indices;
}

// The least-squares line depth = origin + spacing * index.
void FitGrid(const std::vector<double>& depths, const std::vector<double>& indices,
             SeriesSpacingResult& result) {
    const auto n = static_cast<double>(depths.size());
    double meanIndex = 0.0;
    double meanDepth = 0.0;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        meanIndex += indices[i] / n;
        meanDepth += depths[i] / n;
    }
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        sxy += (indices[i] - meanIndex) * (depths[i] - meanDepth);
        sxx += (indices[i] - meanIndex) * (indices[i] - meanIndex);
    }
    result.spacing = sxy / sxx;
    result.origin = meanDepth - result.spacing * meanIndex;
}

} // namespace

double SpacingTolerance(double spacing) {
    return std::max(kSamePosition, std::min(0.1, 0.25 * spacing));
}

SeriesSpacingResult SeriesSpacing(const std::vector<double>& depths) {
    SeriesSpacingResult result;
    result.deviations.assign(depths.size(), 0.0);
    if (depths.size() < 2) {
        result.origin = depths.empty() ? 0.0 : depths.front();
        return result;
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < depths.size(); ++i) {
        const double gap = depths[i] - depths[i - 1];
        if (gap <= kSamePosition) {
            result.fault = SpacingFault::SamePosition;
            result.after = i;
            result.gap = gap;
            return result;
        }
        gaps.push_back(gap);
    }
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    result.medianGap = sorted[sorted.size() / 2];
    // The median gap survives a few missing slices; the fit then corrects the indices
    // that a rounded median miscounts over a long series.
    std::vector<double> indices = GridIndices(depths, result.medianGap);
    FitGrid(depths, indices, result);
    indices = GridIndices(depths, result.spacing);
    FitGrid(depths, indices, result);

    const double tolerance = SpacingTolerance(result.spacing);
    std::vector<bool> offGrid(depths.size(), false);
    for (std::size_t i = 0; i < depths.size(); ++i) {
        result.deviations[i] = depths[i] - (result.origin + result.spacing * indices[i]);
        if (std::fabs(result.deviations[i]) > std::fabs(result.largestDeviation)) {
            result.largestDeviation = result.deviations[i];
        }
        offGrid[i] = std::fabs(result.deviations[i]) > tolerance;
    }
    // The missing slice: the first gap of several steps between images on the grid;
    // the uneven gap: the one most off its steps among those touching an image off it.
    std::size_t missing = 0;
    std::size_t uneven = 0;
    double worstMisfit = -1.0;
    for (std::size_t i = 1; i < depths.size(); ++i) {
        const double steps = indices[i] - indices[i - 1];
        if (offGrid[i - 1] || offGrid[i]) {
            const double misfit = std::fabs(gaps[i - 1] - steps * result.spacing);
            if (misfit > worstMisfit + 1e-9) { // the first of equal misfits
                worstMisfit = misfit;
                uneven = i;
            }
        } else if (steps > 1.0 && missing == 0) {
            missing = i;
        }
    }
    if (uneven != 0 && (missing == 0 || uneven < missing)) {
        result.fault = SpacingFault::Uneven;
        result.after = uneven;
    } else if (missing != 0) {
        result.fault = SpacingFault::MissingSlice;
        result.after = missing;
    }
    if (result.fault != SpacingFault::None) {
        result.gap = gaps[result.after - 1];
    }
    return result;
}
