// Voxel values whose sums would leave the range of 32-bit floats. Up to the renderer's
// limit a volume renders as the same volume at scale 1 does, times its scale (the
// transforms are linear; a power of two scales exactly), with no value that is not
// finite; beyond it the load is refused by name and the renderer holds no volume, in
// either mode: never an image of NaNs.

#include "renderer/ImageRows.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/MemorySource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

float Lumps(int x, int y, int z) {
    const int r2 = (x - 7) * (x - 7) + (y - 6) * (y - 6) + (z - 8) * (z - 8);
    return (r2 < 20 ? 2.0f : 0.5f) + static_cast<float>((x * 3 + y * 5 + z * 7) % 4) * 0.25f;
}

struct RangeCase {
    const char* label;
    float scale; // every voxel is Lumps times this
    bool quality;
    bool renders; // otherwise refused
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.label;
}

const RangeCase kRanges[] = {
    {"Ordinary", 1.0f, false, true},
    {"LargeButSummable", 0x1p90f, false, true},
    {"LargeButSummableInQuality", 0x1p90f, true, true},
    {"NegativeLarge", -0x1p90f, false, true},
    // The cube's edge is 16: the limit is 3.4e38 / (4 * 16^3) = 2.1e34, Lumps at most 2.75.
    {"JustUnderTheLimit", 7e33f, false, true},
    {"JustUnderTheLimitInQuality", 7e33f, true, true},
    {"JustOverTheLimit", 8e33f, false, false},
    {"SumsOverflow", 1e37f, false, false},
    {"SumsOverflowInQuality", 1e37f, true, false},
    {"TheLargestFloat", 3.4e38f, false, false},
    {"NegativeOverflow", -1e37f, true, false},
};

std::vector<float> RenderedRealParts(CSpectrumRenderer& renderer, float scale, bool quality) {
    renderer.SetThreadCount(2);
    renderer.SetRenderMode(quality ? RenderMode::Quality : RenderMode::Fast);
    MemorySource source("lumps.nrrd", ShapeOf(14, 12, 16),
                        [scale](int x, int y, int z) { return Lumps(x, y, z) * scale; });
    renderer.LoadVolume(source);
    renderer.RotateY(30.0f);
    renderer.RotateX(20.0f);
    renderer.RenderSlice();
    return RealPartsTopFirst(renderer);
}

class VoxelRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(VoxelRangeTest, RendersScaledOrIsRefusedNeverNaN) {
    const RangeCase& c = GetParam();
    CSpectrumRenderer unit;
    const std::vector<float> expected = RenderedRealParts(unit, 1.0f, c.quality);
    CSpectrumRenderer renderer;
    if (!c.renders) {
        try {
            RenderedRealParts(renderer, c.scale, c.quality);
            ADD_FAILURE() << "rendered";
        } catch (const VolumeLoadError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("\"lumps.nrrd\" has voxel values too large to render (", 0), 0u)
                << message;
            EXPECT_NE(message.find("would overflow 32-bit floats"), std::string::npos) << message;
        }
        EXPECT_FALSE(renderer.HasVolume());
        return;
    }
    const std::vector<float> scaled = RenderedRealParts(renderer, c.scale, c.quality);
    ASSERT_EQ(scaled.size(), expected.size());
    float largest = 0.0f;
    for (const float v : expected) {
        largest = std::max(largest, std::fabs(v));
    }
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        ASSERT_TRUE(std::isfinite(scaled[i])) << "pixel " << i;
        // Rounding differs with the scale only where a value is near zero.
        EXPECT_NEAR(scaled[i] / c.scale, expected[i], 1e-5f * largest) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, VoxelRangeTest, ::testing::ValuesIn(kRanges),
                         [](const ::testing::TestParamInfo<RangeCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
