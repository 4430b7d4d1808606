// The encoders against independent readers: libpng's own decoder for the pixels and
// the text chunks, the IEEE 754 bit patterns for the floats.

#include "output/ImageEncoders.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What Decode reads back from one stream. The starting values are ones no valid image gives (size
// 0, colour type -1), so the blank result returned after a libpng error also fails the checks that
// follow.
struct DecodedPng {
    int width = 0;
    int height = 0;
    int colourType = -1;
    int bitDepth = 0;
    // One byte per pixel, row after row without padding, so it compares directly with the vector
    // handed to the encoder.
    Bytes rows;
    std::vector<std::pair<std::string, std::string>> text;
    // Runs parallel to text: entry i is libpng's compression code for text[i], which also tells
    // the kind of chunk.
    std::vector<int> textCompression;
    // The three fields below mean something only when this is true.
    bool hasPhys = false;
    png_uint_32 xPerUnit = 0;
    png_uint_32 yPerUnit = 0;
    int physUnit = -1;
};

// A reading position in bytes that it does not own; the vector must outlive the decoding.
struct MemoryReader {
    const Bytes* bytes;
    std::size_t at = 0;
};

// libpng's read callback. It must deliver exactly length bytes or not return at all: png_error
// jumps back to the setjmp in Decode, so a truncated stream ends there.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->at + length > reader->bytes->size()) {
        png_error(png, "read past the end");
    }
    std::memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

// Decodes with libpng's full reader; fails the test on a malformed stream.
DecodedPng Decode(const Bytes& bytes) {
    DecodedPng decoded;
    MemoryReader reader{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Must come before any call that can fail, because png_error returns here with a nonzero
    // value. A new DecodedPng is returned, since what decoded holds after such a jump cannot be
    // relied on.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the stream";
        return DecodedPng{};
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    // Without transformations the rows, colour type and depth are those of the file, so a wrong
    // format is not converted into the expected one.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    decoded.width = static_cast<int>(png_get_image_width(png, info));
    decoded.height = static_cast<int>(png_get_image_height(png, info));
    decoded.colourType = png_get_color_type(png, info);
    decoded.bitDepth = png_get_bit_depth(png, info);
    png_bytepp rows = png_get_rows(png, info);
    // Copying width bytes per row fits 8-bit grey, the format the size test checks for. The rows
    // and texts belong to info, so they are copied before it is destroyed.
    for (int row = 0; row < decoded.height; ++row) {
        decoded.rows.insert(decoded.rows.end(), rows[row], rows[row] + decoded.width);
    }
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
        decoded.text.emplace_back(text[i].key, std::string(text[i].text));
        decoded.textCompression.push_back(text[i].compression);
    }
    decoded.hasPhys =
        png_get_pHYs(png, info, &decoded.xPerUnit, &decoded.yPerUnit, &decoded.physUnit) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

TEST(EncodeGreyPngTest, DecodesToThePixelsGivenAtEverySize) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 2}, {17, 5}, {128, 128}};
    for (const auto size : sizes) {
        Bytes pixels(static_cast<std::size_t>(size.width) * size.height);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Gives 0, 37, 74, 112 and so on. Without i / 3 the values would repeat every 256
            // pixels, and rows two apart in the 128 x 128 image would be equal, hiding a mix-up.
            pixels[i] = static_cast<std::uint8_t>((i * 37 + i / 3) % 256);
        }
        const DecodedPng decoded = Decode(EncodeGreyPng(pixels, size.width, size.height));
        EXPECT_EQ(decoded.width, size.width);
        EXPECT_EQ(decoded.height, size.height);
        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_GRAY);
        EXPECT_EQ(decoded.bitDepth, 8);
        EXPECT_EQ(decoded.rows, pixels) << size.width << " x " << size.height;
        EXPECT_TRUE(decoded.text.empty());
    }
}

TEST(EncodeGreyPngTest, WritesTextChunksAsciiAsTextOtherwiseAsInternational) {
    // The third text holds a degree sign and a root sign in UTF-8; the root is outside Latin-1, so
    // a plain text chunk cannot carry it. Its literal is split because the hex escape would
    // otherwise take in the digit 2.
    const std::vector<PngText> text = {
        {"Software", "orvane-render 1.0"},
        {"Source", "scan 12 (R&D).dat"},
        {"Comment", "Drehung um 30\xC2\xB0, \xE2\x88\x9A"
                    "2"},
        {"Empty", ""},
    };
    const DecodedPng decoded = Decode(EncodeGreyPng(Bytes{0, 255, 128, 7}, 2, 2, text));
    ASSERT_EQ(decoded.text.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(decoded.text[i].first, text[i].keyword);
        EXPECT_EQ(decoded.text[i].second, text[i].text);
    }
    // libpng gives uncompressed tEXt and iTXt chunks different codes, so these two lines prove
    // which kind was written for the ASCII and the other text.
    EXPECT_EQ(decoded.textCompression[0], PNG_TEXT_COMPRESSION_NONE);
    EXPECT_EQ(decoded.textCompression[2], PNG_ITXT_COMPRESSION_NONE);
    EXPECT_EQ(decoded.rows, (Bytes{0, 255, 128, 7}));
}

TEST(EncodeGreyPngTest, ThePixelSizeBecomesPixelsPerMetre) {
    const Bytes pixels{0, 255};
    EXPECT_FALSE(Decode(EncodeGreyPng(pixels, 2, 1)).hasPhys);
    struct Case {
        double millimetres;
        png_uint_32 perMetre;
    };
    // 0.9765625 mm (a 250 mm field in 256 pixels) rounds to 1024 per metre.
    for (const Case c : {Case{1.0, 1000}, Case{0.5, 2000}, Case{2.0, 500}, Case{0.9765625, 1024},
                         Case{0.7, 1429}}) {
        // The expected number is 1000 divided by the millimetres, rounded to nearest: 1000 / 0.7
        // is 1428.57, so 1429, where cutting off would give 1428.
        const DecodedPng decoded = Decode(EncodeGreyPng(pixels, 2, 1, {}, c.millimetres));
        ASSERT_TRUE(decoded.hasPhys) << c.millimetres;
        EXPECT_EQ(decoded.physUnit, PNG_RESOLUTION_METER);
        EXPECT_EQ(decoded.xPerUnit, c.perMetre) << c.millimetres;
        EXPECT_EQ(decoded.yPerUnit, c.perMetre) << c.millimetres;
    }
    // 1e-9 mm would be 1e12 pixels per metre, more than the chunk's four-byte field holds. NaN
    // fails every ordered comparison, so a test for values of zero or less would miss it.
    for (const double bad : {0.0, -1.0, 1e-9, std::nan("")}) {
        EXPECT_THROW(EncodeGreyPng(pixels, 2, 1, {}, bad), std::invalid_argument) << bad;
    }
}

TEST(EncodeGreyPngTest, RefusesWrongSizesAndBadKeywords) {
    const Bytes four(4, 9);
    EXPECT_THROW(EncodeGreyPng(four, 0, 4), std::invalid_argument);
    EXPECT_THROW(EncodeGreyPng(four, 4, 0), std::invalid_argument);
    // The product is 4 and matches the byte count, so only a check of the signs refuses this one.
    EXPECT_THROW(EncodeGreyPng(four, -2, -2), std::invalid_argument);
    EXPECT_THROW(EncodeGreyPng(four, 2, 3), std::invalid_argument);
    EXPECT_THROW(EncodeGreyPng(Bytes{}, 1, 1), std::invalid_argument);
    // PNG keywords have 1 to 79 bytes and no leading, trailing or doubled spaces. The accented
    // letter is two UTF-8 bytes, which a reader would take for two Latin-1 characters.
    const std::string badKeywords[] = {
        "", std::string(80, 'k'), " Lead", "Trail ", "Two  spaces", "Caf\xC3\xA9", "Tab\there",
    };
    for (const std::string& keyword : badKeywords) {
        EXPECT_THROW(EncodeGreyPng(four, 2, 2, {{keyword, "x"}}), std::invalid_argument) << keyword;
    }
    EXPECT_NO_THROW(EncodeGreyPng(four, 2, 2, {{std::string(79, 'k'), "x"}}));
}

// libpng refuses widths past its limit of a million with a warning and an error;
// both must end up in the exception, nothing on stderr.
TEST(EncodeGreyPngTest, LibpngsOwnMessagesBecomeTheExceptionsText) {
    // One past the limit, with a matching byte count. An std::invalid_argument would escape the
    // catch below, so the encoder's own checks have to let this size through to libpng.
    const int width = 1'000'001;
    const Bytes row(static_cast<std::size_t>(width), 1);
    ::testing::internal::CaptureStderr();
    std::string message;
    try {
        EncodeGreyPng(row, width, 1);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(message, "the PNG encoder failed: Invalid IHDR data");
}

// As an example, -2.5 is -1.25 times 2, giving sign 1, exponent 128 and fraction 0.25: 0xC0200000,
// stored as 00 00 20 C0. Negative zero equals zero as a float, so only its bytes show that the
// sign survived.
TEST(EncodeFloat32Test, WritesIeeeBitPatternsLittleEndian) {
    const struct {
        float value;
        Bytes bytes; // IEEE 754 binary32, least significant byte first
    } cases[] = {
        {1.0f, {0x00, 0x00, 0x80, 0x3F}},
        {-2.5f, {0x00, 0x00, 0x20, 0xC0}},
        {0.0f, {0x00, 0x00, 0x00, 0x00}},
        {-0.0f, {0x00, 0x00, 0x00, 0x80}},
        {std::numeric_limits<float>::infinity(), {0x00, 0x00, 0x80, 0x7F}},
        {std::numeric_limits<float>::denorm_min(), {0x01, 0x00, 0x00, 0x00}},
        {0.1f, {0xCD, 0xCC, 0xCC, 0x3D}},
    };
    std::vector<float> values;
    Bytes expected;
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeFloat32(std::vector<float>{c.value}), c.bytes) << c.value;
        values.push_back(c.value);
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    }
    // Several values are the single encodings joined, with no header or padding: 7 floats give 28
    // bytes.
    EXPECT_EQ(EncodeFloat32(values), expected);
    EXPECT_TRUE(EncodeFloat32(std::vector<float>{}).empty());
}

} // namespace
