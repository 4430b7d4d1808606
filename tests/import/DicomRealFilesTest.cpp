// DICOM files as scanners and other tools write them (write_dicom_cases.py: pydicom,
// and pydicom's own test files), read through the reader, the renderer's open step,
// and orvane-render with --info and rendering: series with positions rounded to one or
// two decimals or jittered open on the fitted grid, slices off the grid are
// interpolated, enhanced multi-frame images and RT doses open with their frames as
// slices, a dual-format DICOM/TIFF file is read as DICOM, and what cannot be read is
// refused by name with the reason. The series' voxels are 100 + 10 z + x + 2 y at the
// position z (mm) of each slice, so each slice is checked against the depth it must be
// read at, within the row's tolerance (the rounding of the stored values, and where the
// fitted grid, or an end slice clamped to its image, may lie off the one the positions
// were rounded or jittered from).

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const std::filesystem::path& DicomCases() {
    static const std::unique_ptr<TempDir> folder = [] {
        auto made = std::make_unique<TempDir>();
        RunPython({TestScript("write_dicom_cases.py"), made->path().string()});
        return made;
    }();
    return folder->path();
}

struct RealFileCase {
    const char* label;
    const char* path; // under the cases' folder
    std::array<std::int64_t, 3> extent;
    std::array<double, 3> spacing;
    double spacingTolerance;
    std::vector<double> depths; // where each slice is read, for 100 + 10 z + x + 2 y
    double valueTolerance;
    const char* note;    // the whole note, or "" for none
    const char* info;    // a line --info prints
    const char* message; // the refusal, or nullptr
};

void PrintTo(const RealFileCase& c, std::ostream* out) {
    *out << c.label;
}

std::vector<double> Steps(double step, int count) {
    std::vector<double> depths;
    depths.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        depths.push_back(step * k);
    }
    return depths;
}

constexpr std::array<double, 3> kUnit = {1.0, 1.0, 1.0};

const RealFileCase kCases[] = {
    // The fitted grid lies within 0.005 mm of the one rounded from: 0.05 in value.
    {"RoundedToTwoDecimals",
     "rounded-two-decimals",
     {6, 5, 24},
     {1.0, 1.0, 0.625},
     1e-3,
     Steps(0.625, 24),
     0.06,
     "",
     "spacing: 1 × 1 × 0.625052",
     nullptr},
    {"RoundedToOneDecimal",
     "rounded-one-decimal",
     {6, 5, 24},
     {1.0, 1.0, 1.25},
     2e-3,
     Steps(1.25, 24),
     0.3,
     "slice positions lie up to 0.05496 mm off a regular grid of 1.251 mm; slices are "
     "interpolated to it",
     "extents: 6 × 5 × 24",
     nullptr},
    {"SevenTenths",
     "seven-tenths",
     {6, 5, 24},
     {1.0, 1.0, 0.7},
     1e-9,
     Steps(0.7, 24),
     0.011,
     "",
     "spacing: 1 × 1 × 0.7",
     nullptr},
    {"Jittered",
     "jittered",
     {6, 5, 24},
     {1.0, 1.0, 1.0},
     1e-3,
     Steps(1.0, 24),
     0.35,
     "slice positions lie up to 0.03217 mm off a regular grid of 1 mm; slices are interpolated "
     "to it",
     "spacing: 1 × 1 × 1.00016",
     nullptr},
    // Positions 0, 1, 2.1, 3, 4: the fit is 1 mm from 0.02; the last slice, past the
    // last image, is the last image.
    {"OffTheGrid",
     "off-grid",
     {6, 5, 5},
     kUnit,
     1e-12,
     {0.02, 1.02, 2.02, 3.02, 4.0},
     0.011,
     "slice positions lie up to 0.08 mm off a regular grid of 1 mm; slices are interpolated to it",
     "spacing: 1 × 1 × 1",
     nullptr},
    {"RescaleDiffersBetweenImages",
     "rescale-varies",
     {6, 5, 4},
     {1.0, 1.0, 2.0},
     1e-12,
     Steps(2.0, 4),
     0.021,
     "",
     "rescale: value × 0.01 to 0.04 + 0 (differs between images)",
     nullptr},
    // The slices' true step is 1 mm along z, 0.94 mm along the tilted normal.
    {"GantryTiltStepsAlongTheTable",
     "gantry-tilt",
     {6, 5, 8},
     {1.0, 1.0, 1.0},
     1e-6,
     Steps(1.0, 8),
     0.011,
     "slices tilted by 20.0 degrees to the table (gantry tilt): shown in their true geometry",
     "spacing: 1 × 1 × 1",
     nullptr},
    // Columns at 45 degrees to the rows: the depth is measured along the unit normal.
    {"NonOrthonormalOrientationKeepsItsDepth",
     "non-orthonormal",
     {6, 5, 6},
     kUnit,
     1e-9,
     Steps(1.0, 6),
     0.011,
     "",
     "spacing: 1 × 1 × 1",
     nullptr},
    {"SingleImageTakesItsThickness",
     "single-thickness",
     {6, 5, 1},
     {1.0, 1.0, 2.5},
     1e-12,
     {5.0},
     0.011,
     "",
     "spacing: 1 × 1 × 2.5",
     nullptr},
    {"SingleImageTakesItsSpacingBetweenSlices",
     "single-spacing",
     {6, 5, 1},
     {1.0, 1.0, 3.0},
     1e-12,
     {5.0},
     0.011,
     "",
     "spacing: 1 × 1 × 3",
     nullptr},
    {"SingleImageWithoutEither",
     "single-bare",
     {6, 5, 1},
     kUnit,
     1e-12,
     {5.0},
     0.011,
     "",
     "spacing: 1 × 1 × 1",
     nullptr},
    {"EntriesThatCannotBeRead",
     "bad-entries",
     {6, 5, 16},
     {1.0, 1.0, 2.0},
     1e-12,
     Steps(2.0, 16),
     0.011,
     "skipped 3 entries of the folder that cannot be read: \"dangling.dcm\", \"fifo.dcm\", "
     "\"zero.dcm\"",
     "extents: 6 × 5 × 16",
     nullptr},
    // Stored from the top down; the frames sorted along the normal.
    {"EnhancedCt",
     "enhanced-ct/enhanced-ct.dcm",
     {6, 5, 5},
     {0.5, 0.5, 1.5},
     1e-12,
     Steps(1.5, 5),
     0.026,
     "",
     "rescale: value × 0.05 + -1024",
     nullptr},
    {"EnhancedPerFrameRescale",
     "enhanced-per-frame",
     {6, 5, 4},
     {0.5, 0.5, 1.5},
     1e-12,
     Steps(1.5, 4),
     0.021,
     "",
     "rescale: value × 0.01 to 0.04 + 0 (differs between images)",
     nullptr},
    {"RtDose",
     "rtdose/rtdose.dcm",
     {6, 5, 4},
     {2.0, 2.0, 3.0},
     1e-12,
     {30.0, 33.0, 36.0, 39.0},
     1e-3,
     "",
     "rescale: value × 0.001 + 0",
     nullptr},
    {"PydicomRtDose",
     "pydicom-rtdose",
     {10, 10, 15},
     {10.0, 10.0, 5.0},
     1e-12,
     {},
     0.0,
     "",
     "rescale: value × 1e-06 + 0",
     nullptr},
    // A TIFF header in the preamble: "DICM" at byte 128 decides.
    {"DualFormatDicomTiff",
     "pydicom-CT_small/CT_small.dcm",
     {128, 128, 1},
     {0.661468, 0.661468, 5.0},
     1e-9,
     {},
     0.0,
     "",
     "format: DICOM",
     nullptr},
    {"RoundedWithAMissingSlice",
     "rounded-missing",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"rounded-missing\" is missing a slice of its series between \"slice11.dcm\" and "
     "\"slice12.dcm\" (1.24 mm apart where the others are 0.6251 mm)"},
    {"EnhancedWithoutPositions",
     "enhanced-no-positions",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"enhanced-no-positions.dcm\" holds 3 frames without a position for each, so they cannot "
     "be placed as slices"},
    {"EnhancedSlopeZero",
     "enhanced-slope-zero",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"enhanced-slope-zero.dcm\" has the DICOM element (0028,1053) RescaleSlope 0, which would "
     "make every value the same"},
    {"SlopeNan",
     "slope-nan",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"slice00.dcm\" has the DICOM element (0028,1053) RescaleSlope \"NaN\", which is not a "
     "finite number"},
    {"SlopeInfinite",
     "slope-inf/slice01.dcm",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"slice00.dcm\" has the DICOM element (0028,1053) RescaleSlope \"inf\", which is not a "
     "finite number"},
    {"SlopeZero",
     "slope-zero",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"slice00.dcm\" has the DICOM element (0028,1053) RescaleSlope 0, which would make every "
     "value the same"},
    {"Segmentation",
     "seg/seg.dcm",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"seg.dcm\" is a DICOM segmentation (Segmentation Storage), whose frames are masks of "
     "another image, not an image volume"},
    {"SegmentationFolder",
     "seg",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"seg\" holds no DICOM series that can be read: \"seg.dcm\" is a DICOM segmentation "
     "(Segmentation Storage), whose frames are masks of another image, not an image volume"},
    {"BigEndian",
     "pydicom-MR_small_bigendian/MR_small_bigendian.dcm",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"MR_small_bigendian.dcm\" is a big-endian DICOM file, which cannot be read"},
    {"BigEndianFolder",
     "pydicom-MR_small_bigendian",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"pydicom-MR_small_bigendian\" holds no DICOM series that can be read: "
     "\"MR_small_bigendian.dcm\" is a big-endian DICOM file, which cannot be read"},
    {"Deflated",
     "pydicom-image_dfl/image_dfl.dcm",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"image_dfl.dcm\" is a deflated DICOM file, which cannot be read"},
    {"DeflatedFolder",
     "pydicom-image_dfl",
     {},
     {},
     0.0,
     {},
     0.0,
     "",
     "",
     "\"pydicom-image_dfl\" holds no DICOM series that can be read: \"image_dfl.dcm\" is a "
     "deflated DICOM file, which cannot be read"},
};

class DicomRealFilesTest : public ::testing::TestWithParam<RealFileCase> {};

void CheckOpened(const RealFileCase& c, CubeSource& source) {
    const VolumeShape& shape = source.Shape();
    EXPECT_EQ(shape.format, "DICOM");
    EXPECT_EQ(shape.extent, c.extent);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(shape.spacing[axis], c.spacing[axis], c.spacingTolerance) << "axis " << axis;
    }
    EXPECT_EQ(shape.note, c.note);
    const std::vector<float> voxels = ReadAllVoxels(source);
    for (const float value : voxels) {
        ASSERT_TRUE(std::isfinite(value));
    }
    if (c.depths.empty()) {
        return;
    }
    ASSERT_EQ(c.depths.size(), static_cast<std::size_t>(c.extent[2]));
    for (std::int64_t z = 0; z < c.extent[2]; ++z) {
        for (std::int64_t y = 0; y < c.extent[1]; ++y) {
            for (std::int64_t x = 0; x < c.extent[0]; ++x) {
                const double expected = 100.0 + 10.0 * c.depths[static_cast<std::size_t>(z)] +
                                        static_cast<double>(x + 2 * y);
                ASSERT_NEAR(
                    voxels[static_cast<std::size_t>((z * c.extent[1] + y) * c.extent[0] + x)],
                    expected, c.valueTolerance)
                    << "at (" << x << ", " << y << ", " << z << ")";
            }
        }
    }
}

TEST_P(DicomRealFilesTest, OpensOnItsTrueGridOrIsRefusedByName) {
    const RealFileCase& c = GetParam();
    const std::filesystem::path path = DicomCases() / c.path;
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(2);
    if (c.message != nullptr) {
        try {
            OpenVolumeSource(path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const VolumeLoadError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    } else {
        CheckOpened(c, *OpenVolumeSource(path));
        renderer.OpenVolume(*OpenVolumeSource(path));
        EXPECT_TRUE(renderer.HasVolume());
    }

    TempDir out;
    for (const bool info : {false, true}) {
        std::vector<std::string> argv{ORVANE_RENDER_PATH, path.string()};
        if (info) {
            argv.emplace_back("--info");
        } else {
            argv.insert(argv.end(), {"-o", (out / "out.png").string()});
        }
        const ChildResult run = RunProgram(argv);
        ASSERT_TRUE(run.exited) << Describe(run);
        if (c.message != nullptr) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "orvane-render: " + std::string(c.message) + "\n");
            EXPECT_FALSE(std::filesystem::exists(out / "out.png"));
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (info) {
            EXPECT_NE(run.out.find(std::string(c.info) + "\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("note: ") != std::string::npos, *c.note != '\0') << run.out;
        } else {
            EXPECT_TRUE(std::filesystem::exists(out / "out.png"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DicomRealFilesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RealFileCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
