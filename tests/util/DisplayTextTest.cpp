// Text shown on a terminal: control characters and invalid bytes become escapes, and
// everything else, UTF-8 of any length included, passes unchanged.

#include "util/DisplayText.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayTextTest, EscapesControlsAndInvalidBytesAndKeepsUtf8) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.dat", "plain name.dat"},
        {"\x1b[31mred", "\\e[31mred"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
        {"del\x7f", "del\\x7F"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009B2J"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"raw\x9b", "raw\\x9B"},
        {"k\xc3\xb6pf \xe2\x82\xac \xf0\x9f\x98\x80", "k\xc3\xb6pf \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"cut\xe2\x82", "cut\\xE2\\x82"},
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapedForDisplay(c.text), c.shown) << c.shown;
    }
}

} // namespace
