// One volume, written by write_test_volumes.py in every format and stored type the
// program reads (by nibabel, tifffile, pydicom, teem's unu and hand-written NRRD and
// MetaImage headers), must give exactly the voxels of the same volume as .dat; the formats that
// carry no orientation must also render, through the renderer's open step, to the
// .dat's image.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// `file` is relative to TestVolumes() and may name a folder, as for a DICOM series. `format` and
// `dataType` must equal the strings in the source's Shape() exactly. `oriented` decides two
// things: whether Shape() has to carry an orientation and, when true, that the image comparison is
// skipped.
struct FormatCase {
    const char* file;
    const char* format;
    const char* dataType;
    bool oriented;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.file;
}

const FormatCase kCases[] = {
    {"int16.nii", "NIfTI-1", "int16", false},
    {"uint8.nii", "NIfTI-1", "uint8", false},
    {"int8.nii", "NIfTI-1", "int8", false},
    {"uint16.nii", "NIfTI-1", "uint16", false},
    {"int32.nii", "NIfTI-1", "int32", false},
    {"uint32.nii", "NIfTI-1", "uint32", false},
    {"float32.nii", "NIfTI-1", "float32", false},
    {"float64.nii", "NIfTI-1", "float64", false},
    {"big-endian.nii", "NIfTI-1", "int16", false},
    {"gzip.nii.gz", "NIfTI-1", "int16", false},
    {"raw.nrrd", "NRRD", "int16", false},
    {"gzip-big.nrrd", "NRRD", "float32", false},
    {"detached.nhdr", "NRRD", "uint16", false},
    {"detached-gzip.nhdr", "NRRD", "int32", false},
    {"ascii.nrrd", "NRRD", "int16", false},
    {"local.mha", "MetaImage", "int16", false},
    {"compressed.mha", "MetaImage", "float64", false},
    {"separate.mhd", "MetaImage", "uint8", false},
    {"uint16.tif", "TIFF", "uint16", false},
    {"float32.tif", "TIFF", "float32", false},
    {"uint8.tif", "TIFF", "uint8", false},
    {"int32.tif", "TIFF", "int32", false},
    {"float64.tif", "TIFF", "float64", false},
    {"dicom", "DICOM", "int16", true},
    {"dicom/IM0000.dcm", "DICOM", "int16", true},
    {"dicom-rle", "DICOM", "int16", true},
    {"dicom-implicit", "DICOM", "int16", true},
    {"dicom-jpeg-lossless", "DICOM", "int16", true},
    {"dicom-jpeg-ls", "DICOM", "int16", true},
};

class FormatEquivalenceTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatEquivalenceTest, GivesTheVoxelsAndTheImageOfTheDatFile) {
    const FormatCase& c = GetParam();
    const std::unique_ptr<CubeSource> dat = OpenVolumeSource(TestVolumes() / "reference.dat");
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(TestVolumes() / c.file);
    EXPECT_EQ(source->Shape().format, c.format);
    EXPECT_EQ(source->Shape().dataType, c.dataType);
    EXPECT_EQ(source->Shape().extent, dat->Shape().extent);
    EXPECT_EQ(source->Shape().orientation.has_value(), c.oriented);
    // Floats are compared without a tolerance, so int32, uint32 and float64 files too must convert
    // to the very floats of the .dat. Differing extents give vectors of different length, which
    // compare unequal.
    EXPECT_EQ(ReadAllVoxels(*source), ReadAllVoxels(*dat));

    if (!c.oriented) {
        CSpectrumRenderer datRenderer;
        datRenderer.SetThreadCount(2);
        // The source is a temporary that dies at the end of this statement, so the renderer must
        // have taken its voxels by then.
        datRenderer.OpenVolume(*OpenVolumeSource(TestVolumes() / "reference.dat"));
        CSpectrumRenderer renderer;
        renderer.SetThreadCount(2);
        renderer.OpenVolume(*OpenVolumeSource(TestVolumes() / c.file));
        ASSERT_TRUE(renderer.HasVolume());
        // `pixels` comes from one renderer but bounds the reads from both, so unequal widths stop
        // the test here.
        ASSERT_EQ(renderer.m_imageWidth, datRenderer.m_imageWidth);
        const auto pixels = static_cast<std::size_t>(renderer.m_imageWidth) *
                            static_cast<std::size_t>(renderer.m_imageHeight);
        EXPECT_EQ(std::memcmp(renderer.m_image.get(), datRenderer.m_image.get(), 3 * pixels), 0);
        float largest = 0.0f;
        float difference = 0.0f;
        for (std::size_t i = 0; i < pixels; ++i) {
            largest = std::max(largest, std::abs(datRenderer.m_slice[i].re));
            difference =
                std::max(difference, std::abs(renderer.m_slice[i].re - datRenderer.m_slice[i].re));
        }
        // The bound scales with the data: if the largest real part in the .dat's slice is 2000,
        // the two may differ by up to 0.02.
        EXPECT_LE(difference, 1e-5f * largest);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatEquivalenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                             // Test names take letters, digits and underscores, so
                             // "dicom/IM0000.dcm" runs as "dicom_IM0000_dcm". Two files must not
                             // map to one name.
                             return TestNameOf(param.param.file);
                         });

} // namespace
