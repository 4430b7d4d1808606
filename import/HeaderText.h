#pragma once

// Small pieces shared by the readers of text headers (NRRD, MetaImage): trimming,
// splitting, and numbers that must be whole and finite.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string_view TrimSpaces(std::string_view text) noexcept;
std::string ToLower(std::string_view text);
// Words separated by spaces or tabs.
std::vector<std::string> SplitWords(std::string_view text);
// The whole of `text` as a number; nullopt when it is not one (or not finite).
std::optional<double> ParseDouble(std::string_view text);
std::optional<std::int64_t> ParseInteger(std::string_view text);
// A value from a file as a message quotes it: in double quotes, printable ASCII only
// (anything else as '?'), at most 32 characters.
std::string QuotedText(std::string_view text);
