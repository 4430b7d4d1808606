#include "import/SeriesSpacing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSamePosition = 1e-3;

} // namespace

SeriesSpacingResult SeriesSpacing(const std::vector<double>& depths) {
    SeriesSpacingResult result;
    if (depths.size() < 2) {
        return result;
    }
    result.spacing = depths[1] - depths[0];
    for (std::size_t i = 1; i < depths.size(); ++i) {
        const double gap = depths[i] - depths[i - 1];
        if (gap <= kSamePosition) {
            result.fault = SpacingFault::SamePosition;
            result.after = i;
            result.gap = gap;
            return result;
        }
        result.spacing = std::min(result.spacing, gap);
    }
    const double tolerance = std::max(kSamePosition, 0.01 * result.spacing);
    for (std::size_t i = 1; i < depths.size(); ++i) {
        const double gap = depths[i] - depths[i - 1];
        if (gap - result.spacing > tolerance) {
            const double steps = gap / result.spacing;
            result.fault = std::fabs(steps - std::round(steps)) * result.spacing <= tolerance
                               ? SpacingFault::MissingSlice
                               : SpacingFault::Uneven;
            result.after = i;
            result.gap = gap;
            return result;
        }
    }
    return result;
}
