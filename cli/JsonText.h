#pragma once

#include <string>
#include <string_view>

// `text` as a JSON string literal, quotes included. Valid UTF-8 passes through; control
// characters, quotes and backslashes are escaped; a byte NN that is not part of valid
// UTF-8 (a file name in another encoding) becomes the lone surrogate U+DCNN ("\udcNN"),
// so that the file's real name can be recovered from it.
std::string JsonString(std::string_view text);

// A number of milliseconds with a tenth of a microsecond's precision ("2.0417").
std::string JsonMilliseconds(double milliseconds);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
