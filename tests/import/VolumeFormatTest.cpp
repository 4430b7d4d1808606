// Telling the formats apart by the format table: every ending of every row names its
// format when the content has no sign, and a file's content wins over its name, a magic
// number over a weaker sign, a folder is a DICOM series, and a file that cannot be read
// goes by its name.

#include "import/VolumeFormat.h"
#include "tests/import/Deflate.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 352-byte NIfTI-1 header size at the start, little-endian, the rest zeros.
std::vector<std::uint8_t> NiftiStart() {
    std::vector<std::uint8_t> bytes(352, 0);
    bytes[0] = 0x5c; // 348
    bytes[1] = 0x01;
    return bytes;
}

// A DICOM file whose preamble holds a TIFF header, as dual-format files do.
std::vector<std::uint8_t> DicomWithTiffPreamble() {
    std::vector<std::uint8_t> bytes(256, 0);
    std::memcpy(bytes.data(), "II*\0\x08\0\0\0", 8);
    std::memcpy(bytes.data() + 128, "DICM", 4);
    return bytes;
}

// A DICOM preamble whose first four bytes happen to read as a NIfTI header size.
std::vector<std::uint8_t> DicomWithNiftiLikePreamble() {
    std::vector<std::uint8_t> bytes = NiftiStart();
    std::memcpy(bytes.data() + 128, "DICM", 4);
    return bytes;
}

TEST(VolumeFormatTest, EveryEndingOfTheTableNamesItsFormatWhenTheContentHasNoSign) {
    TempDir dir;
    for (const VolumeFormatRow& row : VolumeFormats()) {
        for (const char* ending : row.extensions) {
            for (const bool upper : {false, true}) {
                std::string name = std::string("volume") + ending;
                if (upper) {
                    for (char& c : name) {
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    }
                }
                SCOPED_TRACE(name);
                const auto path = dir / name;
                WriteBytes(path, std::vector<std::uint8_t>(64, 0));
                EXPECT_EQ(DetectVolumeFormat(path), row.format);
                EXPECT_STREQ(VolumeFormatName(DetectVolumeFormat(path)), row.name);
            }
        }
    }
}

struct ContentCase {
    const char* name;
    const char* file;
    std::vector<std::uint8_t> bytes;
    VolumeFormat expected;
};

void PrintTo(const ContentCase& c, std::ostream* out) {
    *out << c.name;
}

class VolumeFormatContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(VolumeFormatContentTest, TellsTheFormat) {
    const ContentCase& c = GetParam();
    TempDir dir;
    const auto path = dir / c.file;
    WriteBytes(path, c.bytes);
    EXPECT_EQ(DetectVolumeFormat(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeFormatContentTest,
    ::testing::Values(ContentCase{"NrrdMagicWinsOverTheName", "scan.dat",
                                  Bytes("NRRD0004\ntype: uchar\n"), VolumeFormat::Nrrd},
                      ContentCase{"TiffLittleEndianMark", "scan.nii",
                                  Bytes(std::string("II*\0rest", 8)), VolumeFormat::Tiff},
                      ContentCase{"TiffBigEndianMark", "scan.dat",
                                  Bytes(std::string("MM\0*rest", 8)), VolumeFormat::Tiff},
                      ContentCase{"NiftiHeaderSize", "scan.mha", NiftiStart(), VolumeFormat::Nifti},
                      ContentCase{"GzippedNiftiHeaderSize", "scan.dat",
                                  Deflate(NiftiStart(), 15 + 16), VolumeFormat::Nifti},
                      ContentCase{"OtherGzipGoesByItsName", "scan.nrrd",
                                  Deflate(Bytes("NRRD0004\n"), 15 + 16), VolumeFormat::Nrrd},
                      ContentCase{"OtherGzipWithoutAnEndingIsDat", "scan.bin",
                                  Deflate(Bytes("NRRD0004\n"), 15 + 16), VolumeFormat::Dat},
                      ContentCase{"MetaImageKeys", "scan.dat",
                                  Bytes("NDims = 3\nDimSize = 2 2 2\nElementDataFile = LOCAL\n"),
                                  VolumeFormat::MetaImage},
                      ContentCase{"DicomMarkWinsOverANiftiLikePreamble", "scan.nii",
                                  DicomWithNiftiLikePreamble(), VolumeFormat::Dicom},
                      ContentCase{"DicomMarkWinsOverATiffHeaderInThePreamble", "scan.tif",
                                  DicomWithTiffPreamble(), VolumeFormat::Dicom},
                      ContentCase{"NoSignAndNoEndingIsDat", "scan.bin",
                                  std::vector<std::uint8_t>(64, 7), VolumeFormat::Dat}),
    [](const ::testing::TestParamInfo<ContentCase>& param) {
        return std::string(param.param.name);
    });

TEST(VolumeFormatTest, AFolderIsADicomSeriesAndAMissingFileGoesByItsName) {
    TempDir dir;
    EXPECT_EQ(DetectVolumeFormat(dir.path()), VolumeFormat::Dicom);
    EXPECT_EQ(DetectVolumeFormat(dir / "missing.nhdr"), VolumeFormat::Nrrd);
    EXPECT_EQ(DetectVolumeFormat(dir / "missing"), VolumeFormat::Dat);
}

} // namespace
