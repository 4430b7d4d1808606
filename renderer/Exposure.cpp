#include "renderer/Exposure.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

std::int32_t TruncateToInt32(float value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(
        std::clamp(std::trunc(static_cast<double>(value)), kMin, kMax));
}

std::int32_t ChooseExposureShift(float brightest) noexcept {
    const std::int32_t truncated = TruncateToInt32(std::max(brightest, 0.0f));
    const auto bits =
        static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(truncated)));
    return bits - 8;
}

std::uint8_t GreyValue(float real, std::int32_t exposureShift) noexcept {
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
