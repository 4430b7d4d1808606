// File names kept as bytes: every byte string survives decoding and encoding, and
// names that are UTF-8 decode as UTF-8.
#include "framework/FileNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Each name goes from bytes to a QString and back, and must come out unchanged. The flag in the
// table adds whether the decoded name must equal what Qt's own fromUtf8 gives.
struct NameCase {
    const char* label;
    QByteArray bytes;
    bool utf8;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

// The malformed rows break UTF-8 in different ways: C0 AF is a two-byte form of the slash 2F, ED
// A0 80 would be the surrogate D800, ED B2 80 the surrogate DC80, and F4 90 80 80 would be 110000,
// one past the last code point. "LoneContinuation" is split because \x80b would be read as one hex
// escape.
const NameCase kNames[] = {
    {"Ascii", "plain.dat", true},
    {"TwoBadBytes", "bad\xff\xfename.dat", false},
    {"Umlaut", "K\xc3\xb6rper.dat", true},
    {"FourByteSequence", "\xf0\x9f\x98\x80.dat", true},
    {"LoneContinuation",
     "a\x80"
     "b",
     false},
    {"Overlong", "\xc0\xaf", false},
    {"EncodedSurrogate", "\xed\xa0\x80", false},
    {"BeyondUnicode", "\xf4\x90\x80\x80", false},
    {"Truncated", "x\xe2\x82", false},
    {"LooksLikeAnEscape", "\xed\xb2\x80", false},
};

class FileNameCodecTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameCodecTest, KeepsEveryByteAndDecodesUtf8AsUtf8) {
    const NameCase& c = GetParam();
    const QString name = DecodeFileName(c.bytes);
    EXPECT_EQ(EncodeFileName(name), c.bytes);
    // fromUtf8 puts replacement characters where bytes are invalid, so a decoding that preserves
    // such bytes has to differ from it.
    EXPECT_EQ(name == QString::fromUtf8(c.bytes), c.utf8);
    // What a user sees has no lone surrogates left.
    EXPECT_TRUE(DisplayFileName(name).isValidUtf16());
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameCodecTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                             return std::string(param.param.label);
                         });

TEST(FileNameCodec, EverySingleByteAndPairRoundTrips) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const QByteArray bytes{static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << first << " " << second;
        }
    }
}

} // namespace
