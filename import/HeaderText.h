#pragma once

// Small pieces shared by the readers of text headers (NRRD, MetaImage) and of DICOM
// values: trimming, splitting, and numbers that must be whole and finite.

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
// Numbers separated by `separator` (a\b\c in DICOM); empty when one is malformed or
// not finite.
std::vector<double> ParseNumberList(std::string_view text, char separator);
// `value` in the fewest digits that read back as it ("0.5", "1e+20").
std::string ShortNumber(double value);
// A value from a file as a message quotes it: in double quotes, printable ASCII only
// (anything else as '?'), at most 32 characters.
std::string QuotedText(std::string_view text);
