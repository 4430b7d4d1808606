// A CubeSource volume under an address-space limit: the memory the load needs is
// compared with what the process has left before anything is allocated, so a volume
// that does not fit is binned until it does, or with full resolution refused with the
// memory it needs. Each case runs in a child process, which takes the limit with it.

#include "tests/robust/AddressSpaceLimitTest.h"

#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/AddressSpace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// 200^3 voxels: a 200-cube, 62 MiB of spectrum, slice and image.
std::string LoadUnderLimit(const std::filesystem::path& path, bool fullResolution) {
    const ChildResult child = RunInChild([&] {
        MemorySource source(path, ShapeOf(200, 200, 200),
                            [](int x, int y, int z) { return static_cast<float>(x + y - z); });
        CSpectrumRenderer renderer;
        renderer.SetThreadCount(1);
        renderer.SetFullResolution(fullResolution);
        LimitAddressSpace(AddressSpaceInUse() + 32 * kMiB);
        try {
            renderer.OpenVolume(source);
            std::printf("loaded %d: %s\n", renderer.m_imageWidth, renderer.Geometry().note.c_str());
        } catch (const VolumeLoadError& error) {
            std::printf("refused: %s\n", error.what());
        }
        std::printf("has volume: %s\n", renderer.HasVolume() ? "yes" : "no");
        return 0;
    });
    EXPECT_TRUE(child.exited && child.exitCode == 0) << Describe(child);
    return child.out;
}

class SourceMemoryTest : public AddressSpaceLimitTest {};

TEST_F(SourceMemoryTest, AVolumeThatDoesNotFitTheAddressSpaceLeftIsBinned) {
    // Binned by 2 the cube is 100 (8 MiB), which fits in the 32 MiB left.
    EXPECT_EQ(LoadUnderLimit(m_dir / "ct.nii", false),
              "loaded 100: binned by 2 to 100 × 100 × 100 voxels to fit in memory (full "
              "resolution needs 62 MiB)\n"
              "has volume: yes\n");
}

TEST_F(SourceMemoryTest, WithFullResolutionItIsRefusedWithTheMemoryItNeeds) {
    EXPECT_EQ(LoadUnderLimit(m_dir / "ct.nii", true),
              "refused: \"ct.nii\" needs 62 MiB of memory (a 200 × 200 × 200 cube), more than "
              "is available\n"
              "has volume: no\n");
}

} // namespace
