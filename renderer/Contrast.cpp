#include "renderer/Contrast.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

void CheckDisplayWindow(const DisplayWindow& window) {
    if (!std::isfinite(window.minimum) || !std::isfinite(window.maximum)) {
        throw std::invalid_argument("the window's ends must be finite numbers");
    }
    if (!(window.minimum < window.maximum)) {
        throw std::invalid_argument("the window's minimum must be below its maximum (got " +
                                    std::to_string(window.minimum) + " and " +
                                    std::to_string(window.maximum) + ")");
    }
}

namespace {

// The value at fractional rank `position` of `values` (0 <= position <= size - 1),
// interpolated between the two closest ranks. nth_element leaves everything after
// rank k no smaller than it, so the next rank is the smallest value after it.
float ValueAtRank(std::span<float> values, double position) {
    const auto k = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(k);
    const auto rank = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), rank, values.end());
    const float low = *rank;
    if (fraction == 0.0 || k + 1 >= values.size()) {
        return low;
    }
    const float high = *std::min_element(rank + 1, values.end());
    return static_cast<float>(low + fraction * (static_cast<double>(high) - low));
}

} // namespace

DisplayWindow PercentileWindow(std::span<float> values) {
    const auto numbers =
        std::partition(values.begin(), values.end(), [](float v) { return !std::isnan(v); });
    const std::span<float> valid(values.begin(), numbers);
    if (valid.empty()) {
        return DisplayWindow{};
    }
    const double last = static_cast<double>(valid.size() - 1);
    const double upper = 0.995 * last;
    const double lower = 0.005 * last;
    const float maximum = ValueAtRank(valid, upper);
    // The upper selection gathered the smallest ranks in front of it: the lower one
    // searches only those, unless one of its two ranks lies beyond them.
    const auto upperRank = static_cast<std::size_t>(upper);
    const bool inFront = static_cast<std::size_t>(lower) + 1 <= upperRank;
    const float minimum = ValueAtRank(inFront ? valid.first(upperRank + 1) : valid, lower);
    DisplayWindow window{minimum, maximum};
    if (!(window.minimum < window.maximum)) {
        const double centre = (static_cast<double>(window.minimum) + window.maximum) / 2.0;
        window = DisplayWindow{static_cast<float>(centre - 0.5), static_cast<float>(centre + 0.5)};
    }
    return window;
}

DisplayWindow StepWindow(const DisplayWindow& window, std::int32_t steps) {
    const double width = static_cast<double>(window.maximum) - window.minimum;
    const double stepped = std::ldexp(width, -std::clamp(steps, -60, 60));
    const auto maximum = static_cast<float>(window.minimum + stepped);
    // A window too narrow or too wide for floats keeps its width.
    if (!std::isfinite(maximum) || !(maximum > window.minimum)) {
        return window;
    }
    return DisplayWindow{window.minimum, maximum};
}
