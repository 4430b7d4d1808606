/*
 * Makes arbitrary bytes fit for JSON and display. Both string functions step through the text by
 * UTF-8 sequences, and where none is valid they consume a single byte and go on from the next, so
 * one bad byte does not cost its neighbours.
 */
#include "cli/JsonText.h"

#include "util/DisplayText.h"

#include <algorithm>
#include <cstdio>

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    while (!text.empty()) {
        const char c = text[0];
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            // The surrogate escape: a byte NN that is no UTF-8 becomes U+DCNN, which
            // decoders with surrogate escapes (Python's os.fsencode) turn back into NN.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\udc%02x",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            json += escaped;
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return json + "\"";
}

std::string JsonMilliseconds(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", milliseconds);
    return text;
}

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        valid.append(length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(0, length));
        // An invalid byte has length 0, and without the max the loop would not advance.
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return valid;
}
