#include "renderer/Contrast.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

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

DisplayWindow Widened(DisplayWindow window);

// The percentile rule by selection, NaNs set aside first; reorders `values`.
DisplayWindow PercentileWindowBySelection(std::span<float> values) {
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
    return Widened(DisplayWindow{minimum, maximum});
}

// The two tails the percentiles lie in, gathered in one pass: the smallest values in a
// bounded max-heap and the largest in a bounded min-heap. Almost every value is
// compared with the two heap tops only. Returns false when a NaN was met: the ranks
// then depend on how many values are numbers, which only the end of the pass knows.
bool GatherTails(std::span<const float> values, std::size_t lowCount, std::size_t highCount,
                 std::vector<float>& low, std::vector<float>& high) {
    low.clear();
    high.clear();
    low.reserve(lowCount);
    high.reserve(highCount);
    const auto greater = std::greater<float>();
    for (const float v : values) {
        if (std::isnan(v)) {
            return false;
        }
        if (low.size() < lowCount) {
            low.push_back(v);
            std::push_heap(low.begin(), low.end());
        } else if (v < low.front()) {
            std::pop_heap(low.begin(), low.end());
            low.back() = v;
            std::push_heap(low.begin(), low.end());
        }
        if (high.size() < highCount) {
            high.push_back(v);
            std::push_heap(high.begin(), high.end(), greater);
        } else if (v > high.front()) {
            std::pop_heap(high.begin(), high.end(), greater);
            high.back() = v;
            std::push_heap(high.begin(), high.end(), greater);
        }
    }
    std::sort(low.begin(), low.end());
    std::sort(high.begin(), high.end());
    return true;
}

// The value at fractional rank `position` from sorted values that start at rank
// `firstRank`; the rank after the last one given counts as the last.
float Interpolated(const std::vector<float>& sorted, std::size_t firstRank, double position) {
    const auto k = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(k);
    const std::size_t index = k - firstRank;
    const float low = sorted[index];
    if (fraction == 0.0 || index + 1 >= sorted.size()) {
        return low;
    }
    return static_cast<float>(low + fraction * (static_cast<double>(sorted[index + 1]) - low));
}

DisplayWindow Widened(DisplayWindow window) {
    if (!(window.minimum < window.maximum)) {
        const double centre = (static_cast<double>(window.minimum) + window.maximum) / 2.0;
        window = DisplayWindow{static_cast<float>(centre - 0.5), static_cast<float>(centre + 0.5)};
    }
    return window;
}

} // namespace

DisplayWindow PercentileWindow(std::span<float> values) {
    if (!values.empty()) {
        const std::size_t count = values.size();
        const double last = static_cast<double>(count - 1);
        const double upper = 0.995 * last;
        const double lower = 0.005 * last;
        // Ranks 0 ... floor(lower) + 1 and floor(upper) ... count - 1.
        const std::size_t lowCount = std::min(static_cast<std::size_t>(lower) + 2, count);
        const std::size_t firstHigh = static_cast<std::size_t>(upper);
        thread_local std::vector<float> low;
        thread_local std::vector<float> high;
        if (GatherTails(values, lowCount, count - firstHigh, low, high)) {
            return Widened(
                DisplayWindow{Interpolated(low, 0, lower), Interpolated(high, firstHigh, upper)});
        }
    }
    return PercentileWindowBySelection(values);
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
