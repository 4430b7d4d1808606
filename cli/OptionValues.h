#pragma once

// The value syntaxes orvane-render shares between its options and its views file.

#include <optional>
#include <string_view>
#include <utility>

// A finite decimal number ("12", "-0.5", "+3", "1e2"); nullopt for anything else,
// including surrounding spaces, infinities and NaN.
std::optional<float> ParseFiniteNumber(std::string_view text);

// Two finite numbers separated by one comma ("-7,12"); nullopt otherwise.
std::optional<std::pair<float, float>> ParseNumberPair(std::string_view text);

// A whole decimal number from `least` to `most`; nullopt otherwise.
std::optional<int> ParseWholeNumber(std::string_view text, int least, int most);

// `text` without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
