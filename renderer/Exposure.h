#pragma once

// Exposure: the first image of a volume picks an exponent from its brightest real
// part, and every later image of that volume maps real parts to grey with it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// A float truncated toward zero to a 32-bit integer, saturating outside its range
// (and 0 for NaN) instead of the undefined conversion.
inline std::int32_t TruncateToInt32(float value) noexcept {
    // Every float strictly between -2^31 - 1 and 2^31 truncates to a representable
    // value, and the conversion instruction truncates; std::trunc is a library call on
    // the baseline x86-64 target, and this runs once per pixel.
    constexpr float kLimit = 2147483648.0f;
    if (value > -kLimit && value < kLimit) {
        return static_cast<std::int32_t>(value);
    }
    if (std::isnan(value)) {
        return 0;
    }
    return value < 0.0f ? std::numeric_limits<std::int32_t>::min()
                        : std::numeric_limits<std::int32_t>::max();
}

// The exponent for an image whose largest real part (searched from 0) is
// `brightest`: the number of significant bits of its truncated value, minus 8.
std::int32_t ChooseExposureShift(float brightest) noexcept;

// The grey value of a real part: truncated, shifted right by exposureShift - 1
// (left by the magnitude when that is negative), clamped to 0..255.
// Inline: it runs once per pixel of every image.
inline std::uint8_t GreyValue(float real, std::int32_t exposureShift) noexcept {
    const std::int64_t value = TruncateToInt32(real);
    const std::int32_t shift = exposureShift - 1;
    std::int64_t q = 0;
    if (shift >= 0) {
        q = value >> std::min(shift, 62);
    } else {
        // Exponents of 0 or below come from images whose brightest value is under 256:
        // scale them up instead, saturating long before the product could overflow.
        q = value * (std::int64_t{1} << std::min(-shift, 30));
    }
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(q, 0, 255));
}
