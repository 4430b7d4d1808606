// One object stored in several axis orders and directions, written by
// write_storage_orders.py (nibabel's NIfTI as LPS and RAS, pydicom's axial, sagittal and
// coronal series, NRRD and MetaImage headers): every file renders, in both modes, to
// the image of the LPS NIfTI, to float rounding, for the frontal, a lateral and a
// turned view.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace {

const std::filesystem::path& StorageOrders() {
    static const std::unique_ptr<TempDir> folder = [] {
        auto made = std::make_unique<TempDir>();
        RunPython({TestScript("write_storage_orders.py"), made->path().string()});
        return made;
    }();
    return folder->path();
}

enum class View { Frontal, Left, Turned };

std::vector<double> Render(const std::filesystem::path& path, RenderMode mode, View view) {
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(2);
    renderer.SetRenderMode(mode);
    renderer.OpenVolume(*OpenVolumeSource(path));
    if (view == View::Left) {
        renderer.SetPresetView(ViewPreset::Left);
    } else if (view == View::Turned) {
        renderer.RotateY(35.0f);
        renderer.RotateX(-25.0f);
    }
    renderer.RenderSlice();
    std::vector<double> image;
    for (std::size_t k = 0; k < renderer.m_slice.size(); ++k) {
        image.push_back(renderer.m_slice[k].re);
    }
    return image;
}

class StorageOrderFilesTest : public testing::TestWithParam<const char*> {};

TEST_P(StorageOrderFilesTest, RendersAsTheLpsFile) {
    for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
        for (const View view : {View::Frontal, View::Left, View::Turned}) {
            const std::vector<double> expected = Render(StorageOrders() / "lps.nii", mode, view);
            const std::vector<double> image = Render(StorageOrders() / GetParam(), mode, view);
            ASSERT_EQ(image.size(), expected.size());
            double peak = 0.0;
            for (const double v : expected) {
                peak = std::max(peak, std::fabs(v));
            }
            ASSERT_GT(peak, 1.0);
            for (std::size_t k = 0; k < image.size(); ++k) {
                // Float rounding of sums over the cube, relative to the brightest pixel.
                ASSERT_NEAR(image[k], expected[k], 2e-5 * peak)
                    << "mode " << static_cast<int>(mode) << " view " << static_cast<int>(view)
                    << " element " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StorageOrderFilesTest,
                         testing::Values("ras.nii", "permuted.nii.gz", "axial", "sagittal",
                                         "coronal", "flipped.nrrd", "permuted.mha"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name;
                             for (const char* c = param.param; *c != '\0'; ++c) {
                                 name +=
                                     std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                             }
                             return name;
                         });

} // namespace
