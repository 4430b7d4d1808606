/*
 * EscapedForDisplay walks the text from the front and asks Utf8SequenceLength at each step whether
 * a valid sequence starts there. The answer decides both what is appended and how far the walk
 * advances.
 */
#include "util/DisplayText.h"

#include <cstdio>

std::size_t Utf8SequenceLength(std::string_view text) noexcept {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t least = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        // The smallest code point that needs this length; a lower result is an overlong form, as
        // C0 80 would be for 0.
        least = 0x80;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Keeps the loop below inside the view when a sequence is cut off at the end.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < least || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string EscapedForDisplay(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        const std::size_t length = Utf8SequenceLength(text);
        char escape[8] = {};
        // A byte that starts no UTF-8 sequence, and control characters without a short
        // name, as \xNN.
        if (length == 0 || ((byte < 0x20 || byte == 0x7F) && byte != '\n' && byte != '\t' &&
                            byte != '\r' && byte != 0x1B)) {
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        } else if (byte == '\n') {
            std::snprintf(escape, sizeof escape, "\\n");
        } else if (byte == '\t') {
            std::snprintf(escape, sizeof escape, "\\t");
        } else if (byte == '\r') {
            std::snprintf(escape, sizeof escape, "\\r");
        } else if (byte == 0x1B) {
            std::snprintf(escape, sizeof escape, "\\e");
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04X",
                          static_cast<unsigned>(static_cast<unsigned char>(text[1])));
        }
        if (escape[0] != '\0') {
            shown += escape;
        } else {
            shown.append(text.substr(0, length));
        }
        // An invalid byte is dropped alone, so the next one gets its own test: E2 82 41 becomes
        // \xE2\x82A.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return shown;
}
