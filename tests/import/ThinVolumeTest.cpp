// Volumes whose every view would be far larger than their voxels justify (a line of
// 32767 voxels, rods of 2 x 2 x 20000, a stack of 20000 pages of 2 x 2 pixels): the
// plan refuses them before anything is allocated (the volume on screen is kept until
// the load), with one message through the renderer, orvane-render --info and orvane-render,
// under an address-space limit far below what their cubes would take.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/AddressSanitizer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

struct ThinCase {
    const char* label;
    const char* file; // under the test volumes' "thin" folder
    const char* message;
};

void PrintTo(const ThinCase& c, std::ostream* out) {
    *out << c.label;
}

const ThinCase kCases[] = {
    {"Line", "line.nrrd",
     "\"line.nrrd\" is too thin to show as a volume: its 32767 × 1 × 1 voxels would make every "
     "view 32,768 × 32,768 pixels, more than 64 for each voxel"},
    {"Column", "column.nrrd",
     "\"column.nrrd\" is too thin to show as a volume: its 1 × 1 × 32767 voxels would make every "
     "view 32,768 × 32,768 pixels, more than 64 for each voxel"},
    {"Rod", "rod.nrrd",
     "\"rod.nrrd\" is too thin to show as a volume: its 2 × 2 × 20000 voxels would make every "
     "view 20,000 × 20,000 pixels, more than 64 for each voxel"},
    {"Pages", "pages.tif",
     "\"pages.tif\" is too thin to show as a volume: its 2 × 2 × 20000 voxels would make every "
     "view 20,000 × 20,000 pixels, more than 64 for each voxel"},
};

class ThinVolumeTest : public ::testing::TestWithParam<ThinCase> {};

TEST_P(ThinVolumeTest, IsRefusedByThePlan) {
    const ThinCase& c = GetParam();
    const std::filesystem::path file = TestVolumes() / "thin" / c.file;
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(2);
    renderer.OpenVolume(*OpenVolumeSource(TestVolumes() / "reference.dat"));
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(file);
    try {
        renderer.PlanCube(*source);
        ADD_FAILURE() << "planned";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_TRUE(renderer.HasVolume());
    EXPECT_EQ(renderer.VolumePath(), TestVolumes() / "reference.dat");
    try {
        renderer.OpenVolume(*source);
        ADD_FAILURE() << "loaded";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }

    TempDir dir;
    for (const bool info : {false, true}) {
        const ChildResult run = RunInChild([&]() {
#ifndef ORVANE_UNDER_ASAN
            // 2 GiB: the full cubes would take terabytes, binned ones tens of gigabytes.
            const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
            ::setrlimit(RLIMIT_AS, &limit);
#endif
            std::vector<std::string> argv{ORVANE_RENDER_PATH, file.string()};
            if (info) {
                argv.emplace_back("--info");
            } else {
                argv.insert(argv.end(), {"-o", (dir / "out.png").string()});
            }
            return ExecProgram(argv);
        });
        EXPECT_TRUE(run.exited && run.exitCode == 1) << Describe(run);
        EXPECT_EQ(run.err, "orvane-render: " + std::string(c.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ThinVolumeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ThinCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
