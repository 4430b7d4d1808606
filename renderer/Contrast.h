#pragma once

// How real parts become grey. By default the exposure rule: an exponent chosen on the
// first image of a volume, moved by whole exposure steps. A display window instead
// maps [minimum, maximum] linearly onto 0..255; invert turns either upside down, so
// that what is dense shows dark.

#include <cstdint>
#include <span>

struct DisplayWindow {
    float minimum = 0.0f;
    float maximum = 1.0f;
};

struct DisplayContrast {
    // Set: the window below is in force; unset: the exposure rule.
    bool windowed = false;
    DisplayWindow window;
    // Exposure steps added to the chosen exponent; each one halves the grey values.
    // Only the exposure rule uses it.
    std::int32_t exposureSteps = 0;
    bool invert = false;
    // The window is chosen again from every new image by the percentile rule.
    bool adjustOnEveryView = false;
};

// The factor that maps a window's width onto 255 grey levels. Requires
// window.maximum > window.minimum.
inline float WindowScale(const DisplayWindow& window) noexcept {
    return 255.0f / (window.maximum - window.minimum);
}

// 255 * (real - minimum) / (maximum - minimum), clamped to 0..255 and rounded to the
// nearest level; NaN gives 0. `scale` is WindowScale of the window.
inline std::uint8_t WindowedGrey(float real, float minimum, float scale) noexcept {
    float grey = (real - minimum) * scale;
    grey = grey > 0.0f ? grey : 0.0f; // also catches NaN
    grey = grey < 255.0f ? grey : 255.0f;
    // Halves round up. Adding 0.5 before truncating would also round up the float just
    // below one half; the fraction of a value in 0..255 is exact.
    const auto level = static_cast<int>(grey);
    return static_cast<std::uint8_t>(level + (grey - static_cast<float>(level) >= 0.5f ? 1 : 0));
}

// Throws std::invalid_argument unless both ends are finite and minimum < maximum.
void CheckDisplayWindow(const DisplayWindow& window);

// The window of the percentile rule: from the 0.5th to the 99.5th percentile of
// `values` (linear interpolation between the closest ranks), widened to one unit about
// its centre when the two coincide. May reorder `values`. NaNs are ignored; with no
// other value the window is [0, 1]. One pass over the values unless they hold a NaN.
DisplayWindow PercentileWindow(std::span<float> values);

// The window's width changed by `steps` exposure steps about its minimum: each step
// up halves it, so grey values double, as one exposure step does.
DisplayWindow StepWindow(const DisplayWindow& window, std::int32_t steps);
