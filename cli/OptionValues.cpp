/*
 * Reads numbers strictly: unless the whole text is consumed and the value is acceptable, the
 * result is nullopt. Pairs are split at the first comma and each half goes through the
 * single-number parser.
 */
#include "cli/OptionValues.h"

#include <charconv>
#include <cmath>
#include <system_error>

std::optional<float> ParseFiniteNumber(std::string_view text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes no leading plus, so it is skipped; a lone "+" leaves nothing and is
    // refused.
    if (first != last && *first == '+') {
        ++first;
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::pair<float, float>> ParseNumberPair(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto first = ParseFiniteNumber(text.substr(0, comma));
    // Further commas stay in this half, so "1,2,3" fails on "2,3".
    const auto second = ParseFiniteNumber(text.substr(comma + 1));
    if (!first || !second) {
        return std::nullopt;
    }
    return std::pair{*first, *second};
}

std::optional<int> ParseWholeNumber(std::string_view text, int least, int most) {
    int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // A number too big for int sets the error, and "12x" ends before last.
    if (text.empty() || error != std::errc() || end != last || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
