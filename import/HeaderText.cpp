/*
 * Turns raw header text into trimmed views, words and numbers, and turns numbers and file text
 * back into message text. The parsers accept a piece only whole: both number readers trim it, drop
 * a leading plus and demand that the conversion reach its last character. Failure comes back as an
 * empty optional or list, so callers choose the message.
 */
#include "import/HeaderText.h"

#include <charconv>
#include <cmath>
#include <iterator>

std::string_view TrimSpaces(std::string_view text) noexcept {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // Cannot fail: the search above already found a character to keep.
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto first = text.find_first_not_of(" \t", at);
        if (first == std::string_view::npos) {
            break;
        }
        // A last word has no blank after it; npos is the largest size, so the minimum becomes the
        // text's end.
        const auto end = std::min(text.find_first_of(" \t", first), text.size());
        words.emplace_back(text.substr(first, end - first));
        at = end;
    }
    return words;
}

std::optional<double> ParseDouble(std::string_view text) {
    text = TrimSpaces(text);
    // from_chars takes a minus sign but not a plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "1.5mm", where conversion stops after 1.5; the finite check is needed
    // because from_chars also reads "inf" and "nan".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<double> ParseNumberList(std::string_view text, char separator) {
    std::vector<double> values;
    while (true) {
        const auto end = text.find(separator);
        const std::optional<double> value = ParseDouble(text.substr(0, end));
        // An empty piece counts as malformed, so "1\2\" gives an empty list, not two numbers.
        if (!value) {
            return {};
        }
        values.push_back(*value);
        if (end == std::string_view::npos) {
            return values;
        }
        text.remove_prefix(end + 1);
    }
}

std::string QuotedText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text.substr(0, 32)) {
        quoted += c >= ' ' && c <= '~' ? c : '?';
    }
    return quoted + (text.size() > 32 ? "...\"" : "\"");
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = TrimSpaces(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string ShortNumber(double value) {
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code needs no look.
    const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, written.ptr);
}
