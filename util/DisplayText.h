#pragma once

// Text from outside the program (file names, lines of a file) as it may be shown on a
// terminal or in a message: valid UTF-8 passes as it is, while control characters
// (C0, DEL and C1, which a terminal would take as commands) and bytes that are not
// valid UTF-8 are written as escapes a reader can take back to the bytes: \n, \t, \r,
// \e for the common ones, \xNN for the other bytes, \u00NN for C1 characters.

#include <cstddef>
#include <string>
#include <string_view>

// `text` with its control characters and invalid bytes escaped as above. Never throws
// but std::bad_alloc.
std::string EscapedForDisplay(std::string_view text);

// The length of the valid UTF-8 sequence (shortest form, no surrogates, at most
// U+10FFFF) at the start of `text`, or 0 when it does not start with one. Requires a
// non-empty `text`.
std::size_t Utf8SequenceLength(std::string_view text) noexcept;
