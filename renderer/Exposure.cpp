/*
 * Derives the exponent for GreyValue from the peak's bit width.
 */
#include "renderer/Exposure.h"

#include <algorithm>
#include <bit>

std::int32_t ChooseExposureShift(float brightest) noexcept {
    const std::int32_t truncated = TruncateToInt32(std::max(brightest, 0.0f));
    const auto bits =
        static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(truncated)));
    // 1000 has 10 bits, giving 2; 0 gives -8.
    return bits - 8;
}
