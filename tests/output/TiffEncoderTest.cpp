// The float TIFF encoder against libtiff's own reader: the size, the sample format and
// every value bit for bit (infinities, NaN and negative zero included), the tags, and
// the refusals.

#include "output/TiffEncoder.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Holds what libtiff reports about one decoded image. A tag that is absent leaves its default in
// place, so an empty string or a false hasResolution means the tag was not found.
struct ReadTiff {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t format = 0;
    std::uint16_t samples = 0;
    std::string description;
    std::string software;
    bool hasResolution = false;
    std::uint16_t resolutionUnit = 0;
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    std::vector<float> values;
};

// Goes through a real file because TIFFOpen takes a path; the folder object lives until the
// return, after the handle is closed. If libtiff refuses the bytes, the failure is recorded
// without stopping the test and an empty result comes back.
ReadTiff Decode(const std::vector<std::uint8_t>& bytes) {
    const TempDir dir;
    const auto path = dir / "t.tif";
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before libtiff opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ReadTiff read;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        ADD_FAILURE() << "libtiff cannot read the encoder's bytes";
        return read;
    }
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &read.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &read.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &read.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &read.format);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &read.samples);
    // libtiff owns the text it hands out, so it is copied into a std::string before TIFFClose.
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text) == 1) {
        read.description = text;
    }
    if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text) == 1) {
        read.software = text;
    }
    read.hasResolution = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &read.xResolution) == 1;
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &read.yResolution);
    // The defaulted call supplies a unit even when the tag is absent, so presence is judged by
    // hasResolution and not by this field.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &read.resolutionUnit);
    // One float per pixel; widening before the product keeps it from wrapping at 32 bits.
    read.values.resize(std::size_t{read.width} * read.height);
    for (std::uint32_t row = 0; row < read.height; ++row) {
        EXPECT_EQ(TIFFReadScanline(tiff, read.values.data() + std::size_t{row} * read.width, row),
                  1);
    }
    TIFFClose(tiff);
    return read;
}

TEST(TiffEncoderTest, LibtiffReadsBackEveryValueBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    // 3 x 2 and 2 x 3 hold six values each, so an encoder that swapped width and height would be
    // caught by the size checks.
    const struct {
        int width;
        int height;
        std::vector<float> values;
    } cases[] = {
        {1, 1, {42.5f}},
        {3, 2, {0.0f, -0.0f, 1e-38f, -inf, inf, std::numeric_limits<float>::quiet_NaN()}},
        {2, 3, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}},
        {64, 64, std::vector<float>(4096, -7.25f)},
    };
    for (const auto& c : cases) {
        const ReadTiff read = Decode(
            EncodeFloatTiff(c.values, c.width, c.height, "lumpy.dat; view", "orvane-render 1"));
        EXPECT_EQ(read.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(read.height, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(read.bits, 32);
        EXPECT_EQ(read.format, SAMPLEFORMAT_IEEEFP);
        EXPECT_EQ(read.samples, 1);
        EXPECT_EQ(read.description, "lumpy.dat; view");
        EXPECT_EQ(read.software, "orvane-render 1");
        ASSERT_EQ(read.values.size(), c.values.size());
        // Bits are compared because == would reject a correct NaN and accept 0.0 in place of -0.0.
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(read.values[i]),
                      std::bit_cast<std::uint32_t>(c.values[i]))
                << c.width << " x " << c.height << " at " << i;
        }
    }
}

TEST(TiffEncoderTest, NoTagsWhenTheTextsAreEmpty) {
    const ReadTiff read = Decode(EncodeFloatTiff(std::vector<float>{1.0f, 2.0f}, 2, 1));
    EXPECT_EQ(read.description, "");
    EXPECT_EQ(read.software, "");
    EXPECT_FALSE(read.hasResolution);
}

TEST(TiffEncoderTest, ThePixelSizeBecomesTheResolutionPerCentimetre) {
    // The pixel edges a reader gets back, in millimetres, to float precision.
    for (const double millimetres : {1.0, 0.25, 0.9765625, 2.5, 0.001}) {
        const ReadTiff read =
            Decode(EncodeFloatTiff(std::vector<float>{1.0f, 2.0f}, 2, 1, {}, {}, millimetres));
        ASSERT_TRUE(read.hasResolution) << millimetres;
        EXPECT_EQ(read.resolutionUnit, RESUNIT_CENTIMETER);
        // Ten millimetres divided by pixels per centimetre gives the edge back: 0.25 mm is stored
        // as 40, and 10 / 40 = 0.25. The tolerance is relative, so 0.001 mm is held as tightly as
        // 2.5 mm.
        EXPECT_NEAR(10.0 / read.xResolution, millimetres, 1e-6 * millimetres);
        EXPECT_NEAR(10.0 / read.yResolution, millimetres, 1e-6 * millimetres);
    }
    // NaN needs a case of its own: it compares false with everything, so a plain "<= 0" test would
    // let it through.
    for (const double bad : {0.0, -1.0, std::nan("")}) {
        EXPECT_THROW(EncodeFloatTiff(std::vector<float>{1.0f}, 1, 1, {}, {}, bad),
                     std::invalid_argument);
    }
}

TEST(TiffEncoderTest, RefusesASizeThatDoesNotMatchTheValues) {
    const std::vector<float> six(6, 1.0f);
    EXPECT_THROW(EncodeFloatTiff(six, 2, 2), std::invalid_argument);
    EXPECT_THROW(EncodeFloatTiff(six, 0, 6), std::invalid_argument);
    // The product of -2 and -3 is 6, which equals the number of values, so comparing the count
    // alone would not refuse it. The empty 0 x 0 case below matches its count in the same way.
    EXPECT_THROW(EncodeFloatTiff(six, -2, -3), std::invalid_argument);
    EXPECT_THROW(EncodeFloatTiff({}, 0, 0), std::invalid_argument);
}

} // namespace
