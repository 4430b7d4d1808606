/*
 * Walks the RLE header and then the PackBits control bytes of each segment, counting the bytes a
 * decoder would produce without storing them. The header checks come first because the segment
 * bounds handed to the run counter are cut from the offsets they have verified.
 */
#include "import/DicomRleCheck.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::size_t kHeaderBytes = 64;

// Checks no bounds, so callers need at + 4 <= bytes.size(). Bytes 03 00 00 00 give 3; the unsigned
// char cast stops bytes above 127 from sign-extending.
std::uint32_t Little32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The PackBits runs of one segment: true when they give exactly `pixels` bytes and at
// most one byte of the segment is left after them.
bool DecodesToExactly(std::string_view segment, std::size_t pixels) {
    std::size_t at = 0;
    std::size_t produced = 0;
    while (produced < pixels) {
        if (at >= segment.size()) {
            return false;
        }
        const auto control = static_cast<std::int8_t>(segment[at++]);
        if (control >= 0) {
            const std::size_t literal = static_cast<std::size_t>(control) + 1;
            if (segment.size() - at < literal) {
                return false;
            }
            at += literal;
            // A control of -2 consumes one more byte and yields 3 copies of it; -128 consumes only
            // itself and yields nothing.
            produced += literal;
        } else if (control != -128) {
            if (at >= segment.size()) {
                return false;
            }
            ++at;
            produced += static_cast<std::size_t>(1 - control);
        }
        if (produced > pixels) {
            return false;
        }
    }
    return segment.size() - at <= 1;
}

} // namespace

std::string RleFrameProblem(std::string_view frame, std::size_t pixels, std::size_t segments) {
    const char* const bad = "has malformed RLE-compressed pixel data";
    // The 64 bytes are sixteen 32-bit words: the count and up to 15 offsets.
    if (frame.size() < kHeaderBytes || segments == 0 || segments > 15) {
        return bad;
    }
    if (Little32(frame, 0) != segments) {
        return "has RLE-compressed pixel data of " + std::to_string(Little32(frame, 0)) +
               " segments where its pixel format has " + std::to_string(segments);
    }
    std::array<std::size_t, 16> starts{};
    for (std::size_t i = 0; i < segments; ++i) {
        starts[i] = Little32(frame, 4 + 4 * i);
        const std::size_t least = i == 0 ? kHeaderBytes : starts[i - 1] + 1;
        // Strictly rising starts keep end - starts[i] below from wrapping around.
        if (starts[i] < least || starts[i] > frame.size() || (i == 0 && starts[i] != least)) {
            return bad;
        }
    }
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t end = i + 1 < segments ? starts[i + 1] : frame.size();
        if (!DecodesToExactly(frame.substr(starts[i], end - starts[i]), pixels)) {
            return bad;
        }
    }
    return {};
}
