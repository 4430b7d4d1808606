// The NIfTI reader against nibabel, an independent reader of the same files: the files
// nibabel ships for its own tests (both byte orders, NIfTI-1 and -2, gzipped, 4-D,
// int16/uint8/float32, qform and sform) and a few it lacks, written by nibabel at build
// time (scaled, oblique, a .hdr/.img pair, a .nii.gz beside a .nii of other voxels).
// Extents, spacing, the affine, min/max/mean of the first volume and one voxel must
// agree.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/VolumeLoadError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

namespace {

struct NiftiCase {
    const char* name;
    bool shipped; // in nibabel's data folder, else written by write_nifti_cases.py
    bool fourD;
};

void PrintTo(const NiftiCase& c, std::ostream* out) {
    *out << c.name;
}

const NiftiCase kCases[] = {
    {"anatomical.nii", true, false},            // big-endian int16, qform and sform
    {"example4d.nii.gz", true, true},           // gzipped, oblique, 2 volumes
    {"example_nifti2.nii.gz", true, true},      // NIfTI-2
    {"functional.nii", true, true},             // 20 volumes, scaled
    {"reoriented_anat_moved.nii", true, false}, // big-endian float32
    {"standard.nii.gz", true, false},           // uint8, sform only
    {"scaled.nii", false, false},
    {"big-endian.nii", false, false},
    {"uint8.nii.gz", false, false},
    {"four-d.nii", false, true},
    {"pair.hdr", false, false},
    {"pair.img", false, false},
    {"nifti2.nii", false, false},
    {"shadowed.nii.gz", false, false},
};

} // namespace

// Defined here, the one file of the import tests that is built with nibabel's folder.
std::filesystem::path NibabelData() {
    return ORVANE_NIBABEL_DATA;
}

namespace {

// The folder that write_nifti_cases.py filled at build time.
std::filesystem::path WrittenCases() {
    return ORVANE_NIFTI_CASES;
}

// nibabel_reference.py's "key: values" lines.
std::map<std::string, std::vector<double>> Reference(const std::filesystem::path& file) {
    std::map<std::string, std::vector<double>> values;
    std::istringstream lines(RunPython({TestScript("nibabel_reference.py"), file.string()}));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        std::istringstream numbers(line.substr(colon + 1));
        double number = 0.0;
        while (numbers >> number) {
            values[line.substr(0, colon)].push_back(number);
        }
    }
    return values;
}

class NiftiReferenceTest : public ::testing::TestWithParam<NiftiCase> {};

TEST_P(NiftiReferenceTest, AgreesWithNibabel) {
    const NiftiCase& c = GetParam();
    const std::filesystem::path file = (c.shipped ? NibabelData() : WrittenCases()) / c.name;
    auto reference = Reference(file);
    ASSERT_EQ(reference["shape"].size(), 3u);

    const std::unique_ptr<CubeSource> source = OpenVolumeSource(file);
    const VolumeShape& shape = source->Shape();
    EXPECT_EQ(shape.format.rfind("NIfTI", 0), 0u) << shape.format;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(shape.extent[axis], static_cast<std::int64_t>(reference["shape"][axis]));
        EXPECT_NEAR(shape.spacing[axis], std::fabs(reference["zooms"][axis]), 1e-5);
    }
    EXPECT_EQ(c.fourD, !shape.note.empty()) << shape.note;

    // nibabel's affine is RAS; ours is LPS direction cosines times the spacing.
    ASSERT_EQ(shape.orientation.has_value(), reference["oriented"][0] == 1.0);
    if (shape.orientation) {
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const double ours =
                    (row < 2 ? -1.0 : 1.0) * (*shape.orientation)[row][axis] * shape.spacing[axis];
                EXPECT_NEAR(ours, reference["affine"][row * 3 + axis], 1e-5)
                    << "row " << row << ", axis " << axis;
            }
        }
    }

    const std::vector<float> voxels = ReadAllVoxels(*source);
    const auto [low, high] = std::minmax_element(voxels.begin(), voxels.end());
    const double mean =
        std::accumulate(voxels.begin(), voxels.end(), 0.0) / static_cast<double>(voxels.size());
    const auto tolerance = [](double value) { return 1e-5 * std::max(1.0, std::fabs(value)); };
    EXPECT_NEAR(*low, reference["min"][0], tolerance(reference["min"][0]));
    EXPECT_NEAR(*high, reference["max"][0], tolerance(reference["max"][0]));
    EXPECT_NEAR(mean, reference["mean"][0], tolerance(reference["mean"][0]));
    const std::vector<double>& index = reference["index"];
    const auto at =
        static_cast<std::size_t>((index[2] * static_cast<double>(shape.extent[1]) + index[1]) *
                                     static_cast<double>(shape.extent[0]) +
                                 index[0]);
    EXPECT_NEAR(voxels[at], reference["voxel"][0], tolerance(reference["voxel"][0]));
}

INSTANTIATE_TEST_SUITE_P(Files, NiftiReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NiftiCase>& param) {
                             return TestNameOf(param.param.name);
                         });

// nibabel ships header-only copies of these pairs: the missing data file is named.
TEST(NiftiReferenceTest, AHeaderWithoutItsImageIsRefusedNamingTheImage) {
    for (const char* name : {"nifti1.hdr", "nifti2.hdr", "analyze.hdr"}) {
        const std::filesystem::path file = NibabelData() / name;
        try {
            OpenVolumeSource(file);
            ADD_FAILURE() << name << " opened";
        } catch (const VolumeLoadError& error) {
            std::string image = name;
            image.replace(image.size() - 3, 3, "img");
            EXPECT_EQ(std::string(error.what()),
                      "\"" + std::string(name) + "\" has no data: \"" + image + "\" is missing");
        }
    }
}

} // namespace
