// What a refused DICOM series is blamed for: a slice that is there but damaged is named
// as damaged, not as missing; a file that is no DICOM file is not blamed; rows and
// columns that are parallel are an impossible orientation, not images at one position.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kOrientation = "1.0\\0.0\\0.0\\0.0\\1.0\\0.0";
const std::string kParallel = "1.0\\0.0\\0.0\\1.0\\0.0\\0.0"; // rows and columns alike

// The series of "missing" (six slices, the one between slice2 and slice3 absent) as
// "series" in `dir`.
void CopyGappedSeries(const TempDir& dir) {
    std::filesystem::copy(TestVolumes() / "dicom-cases" / "missing", dir / "series");
}

void WriteCut(const std::filesystem::path& from, const std::filesystem::path& to,
              std::size_t keep) {
    Bytes bytes = ReadBytes(from);
    bytes.resize(keep);
    WriteBytes(to, bytes);
}

// The first two slices of "missing", their orientations made parallel.
void WriteParallelPair(const TempDir& dir) {
    std::filesystem::create_directory(dir / "series");
    for (const char* name : {"slice0.dcm", "slice1.dcm"}) {
        Bytes bytes = ReadBytes(TestVolumes() / "dicom-cases" / "missing" / name);
        const auto at =
            std::search(bytes.begin(), bytes.end(), kOrientation.begin(), kOrientation.end());
        ASSERT_NE(at, bytes.end());
        std::copy(kParallel.begin(), kParallel.end(), at);
        WriteBytes(dir / "series" / name, bytes);
    }
}

struct MessageCase {
    const char* label;
    std::function<void(const TempDir&)> make; // makes "series" in the folder
    std::vector<std::string> messages;        // the refusal is one of these
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.label;
}

const MessageCase kCases[] = {
    {"ADamagedSliceIsNamedAsDamaged",
     [](const TempDir& dir) {
         CopyGappedSeries(dir);
         WriteCut(dir / "series" / "slice0.dcm", dir / "series" / "slice9.dcm", 700);
     },
     {"\"series\" has a damaged slice: \"slice9.dcm\" ends inside a DICOM element (the series "
      "has a gap between \"slice2.dcm\" and \"slice3.dcm\")"}},
    {"ASliceCutInItsMetaGroup",
     [](const TempDir& dir) {
         CopyGappedSeries(dir);
         WriteCut(dir / "series" / "slice0.dcm", dir / "series" / "slice9.dcm", 150);
     },
     {"\"series\" has a damaged slice: \"slice9.dcm\" has a malformed DICOM file meta group "
      "(the series has a gap between \"slice2.dcm\" and \"slice3.dcm\")"}},
    {"AFileThatIsNoDicomIsNotBlamed",
     [](const TempDir& dir) {
         CopyGappedSeries(dir);
         WriteBytes(dir / "series" / "notes.txt", Bytes(300, 'x'));
     },
     {"\"series\" is missing a slice of its series between \"slice2.dcm\" and \"slice3.dcm\" "
      "(4 mm apart where the others are 2 mm)"}},
    {"ParallelRowsAndColumns",
     WriteParallelPair,
     {"\"slice0.dcm\" has an impossible image orientation",
      "\"slice1.dcm\" has an impossible image orientation"}},
};

class DicomSeriesMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DicomSeriesMessageTest, BlamesWhatIsWrong) {
    const MessageCase& c = GetParam();
    TempDir dir;
    c.make(dir);
    try {
        OpenVolumeSource(dir / "series");
        ADD_FAILURE() << "opened";
    } catch (const VolumeLoadError& error) {
        const std::string message = error.what();
        EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), message), c.messages.end())
            << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Series, DicomSeriesMessageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
