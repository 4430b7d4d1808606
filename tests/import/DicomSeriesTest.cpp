// DICOM series written by pydicom (write_test_volumes.py): the file names are shuffled
// and the instance numbers run against the positions, so only sorting by position gives
// the right order; the slice spacing comes from the positions, not the slice thickness;
// a missing slice, uneven gaps and two images at one position are refused by name; of
// two series in one folder, a file opens its own and the folder the larger.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/VolumeLoadError.h"

#include <gtest/gtest.h>

namespace {

struct SeriesCase {
    const char* label;
    const char* path; // under dicom-cases
    std::array<std::int64_t, 3> extent;
    double zSpacing;
    float offset;        // voxel = the reference volume's + offset
    bool noted;          // "one of 2 series"
    const char* message; // the refusal, or nullptr
};

void PrintTo(const SeriesCase& c, std::ostream* out) {
    *out << c.label;
}

const SeriesCase kCases[] = {
    {"ThicknessIsNotSpacing", "thickness", {8, 6, 6}, 2.0, 0.0f, false, nullptr},
    {"FileOfTheSmallerSeries", "two-series/b2.dcm", {8, 6, 4}, 3.0, 7.0f, true, nullptr},
    {"FileOfTheLargerSeries", "two-series/a4.dcm", {8, 6, 6}, 2.0, 0.0f, true, nullptr},
    {"FolderOfTwoSeries", "two-series", {8, 6, 6}, 2.0, 0.0f, true, nullptr},
    {"MissingSlice",
     "missing",
     {},
     0.0,
     0.0f,
     false,
     "\"missing\" is missing a slice of its series between \"slice2.dcm\" and \"slice3.dcm\" "
     "(4 mm apart where the others are 2 mm)"},
    {"MissingSliceThroughAFile",
     "missing/slice0.dcm",
     {},
     0.0,
     0.0f,
     false,
     "\"slice0.dcm\" is missing a slice of its series between \"slice2.dcm\" and \"slice3.dcm\" "
     "(4 mm apart where the others are 2 mm)"},
    {"UnevenSpacing",
     "uneven",
     {},
     0.0,
     0.0f,
     false,
     "\"uneven\" has unevenly spaced slices: \"slice2.dcm\" and \"slice3.dcm\" are 2.5 mm apart "
     "where others are 2 mm"},
    {"TwoAtOnePosition",
     "same-position",
     {},
     0.0,
     0.0f,
     false,
     "\"same-position\" has two images at the same position: \"slice2.dcm\" and \"slice3.dcm\""},
};

class DicomSeriesTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(DicomSeriesTest, ReadsTheSeriesInPositionOrderOrRefusesIt) {
    const SeriesCase& c = GetParam();
    const std::filesystem::path path = TestVolumes() / "dicom-cases" / c.path;
    if (c.message != nullptr) {
        try {
            OpenVolumeSource(path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const VolumeLoadError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        return;
    }
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(path);
    const VolumeShape& shape = source->Shape();
    EXPECT_EQ(shape.extent, c.extent);
    EXPECT_DOUBLE_EQ(shape.spacing[0], 1.0);
    EXPECT_DOUBLE_EQ(shape.spacing[1], 1.0);
    EXPECT_NEAR(shape.spacing[2], c.zSpacing, 1e-9);
    EXPECT_EQ(shape.modality, "CT");
    EXPECT_EQ(!shape.note.empty(), c.noted) << shape.note;

    const std::unique_ptr<CubeSource> dat = OpenVolumeSource(TestVolumes() / "reference.dat");
    const std::vector<float> reference = ReadAllVoxels(*dat);
    const std::vector<float> voxels = ReadAllVoxels(*source);
    const std::int64_t nx = dat->Shape().extent[0];
    const std::int64_t ny = dat->Shape().extent[1];
    for (std::int64_t z = 0; z < c.extent[2]; ++z) {
        for (std::int64_t y = 0; y < c.extent[1]; ++y) {
            for (std::int64_t x = 0; x < c.extent[0]; ++x) {
                const float expected =
                    reference[static_cast<std::size_t>((z * ny + y) * nx + x)] + c.offset;
                ASSERT_EQ(voxels[static_cast<std::size_t>((z * c.extent[1] + y) * c.extent[0] + x)],
                          expected)
                    << "at (" << x << ", " << y << ", " << z << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Series, DicomSeriesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SeriesCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
