// --info against the load it describes: with the same renderer settings, including a
// memory budget that bins or refuses the volume, the cube edge and image size it names
// are those that loading the same source gives, and a volume it calls too large to load
// is refused.

#include "cli/VolumeInfo.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <regex>
#include <optional>
#include <string>

namespace {

int NumberAfter(const std::string& text, const std::string& label) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(label + "([0-9]+)"))) {
        return -1;
    }
    return std::stoi(match[1].str());
}

std::int16_t Ramp(int x, int y, int z) {
    return static_cast<std::int16_t>(x + 2 * y + 3 * z);
}

struct InfoCase {
    const char* name;
    bool dat; // a .dat file, else a MetaImage of the same voxels
    RendererSettings settings;
    // What the load must do: its cube edge, or 0 for a refusal.
    int edge;
};

// 40^3 voxels: a 64 cube as .dat, a 40 cube otherwise, which a budget of 300,000 bytes
// bins by 2 to a 20 cube and refuses at full resolution; a .dat volume is never binned.
const InfoCase kCases[] = {
    {"DatFast", true, {}, 64},
    {"DatQualityWide", true, {.mode = RenderMode::Quality, .wideField = true}, 64},
    {"DatTightBudget", true, {.memoryBudget = 300'000}, 0},
    {"MetaImageFast", false, {.mode = RenderMode::Fast}, 40},
    {"MetaImageAutomatic", false, {}, 40},
    {"MetaImageWide", false, {.mode = RenderMode::Fast, .wideField = true}, 40},
    {"MetaImageBinned", false, {.mode = RenderMode::Fast, .memoryBudget = 300'000}, 20},
    {"MetaImageQualityWideBinned",
     false,
     {.mode = RenderMode::Quality, .wideField = true, .memoryBudget = 300'000},
     20},
    {"MetaImageFullResolutionRefused",
     false,
     {.mode = RenderMode::Fast, .fullResolution = true, .memoryBudget = 300'000},
     0},
};

class VolumeInfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(VolumeInfoTest, NamesWhatTheLoadWithTheSameSettingsGives) {
    const InfoCase& c = GetParam();
    TempDir dir;
    const auto path = c.dat ? WriteVolume(dir / "v.dat", 40, 40, 40, Ramp)
                            : WriteMetaImage(dir / "v.mha", 40, 40, 40, "1 1 1", Ramp);
    CSpectrumRenderer renderer;
    renderer.ApplySettings(c.settings);
    const auto source = OpenVolumeSource(path);
    const std::string info = DescribeVolume(*source, renderer);
    if (c.edge == 0) {
        EXPECT_NE(info.find("too large to load"), std::string::npos) << info;
        EXPECT_THROW(renderer.OpenVolume(*source), VolumeLoadError);
        return;
    }
    EXPECT_EQ(info.find("too large to load"), std::string::npos) << info;
    renderer.OpenVolume(*source);
    ASSERT_TRUE(renderer.HasVolume());
    EXPECT_EQ(renderer.m_nx, c.edge);
    EXPECT_EQ(NumberAfter(info, "cube edge: "), renderer.m_nx) << info;
    EXPECT_EQ(NumberAfter(info, "image size: "), renderer.m_imageWidth) << info;
    EXPECT_EQ(NumberAfter(info, "image size: [0-9]+ × "), renderer.m_imageHeight) << info;
    const char* mode = renderer.CurrentRenderMode() == RenderMode::Quality ? "quality" : "fast";
    EXPECT_NE(info.find(std::string("mode: ") + mode), std::string::npos) << info;
}

// Air around a water cube, in Hounsfield units.
std::int16_t WaterInAir(int x, int y, int z) {
    const bool inside = x >= 5 && x < 11 && y >= 5 && y < 11 && z >= 5 && z < 11;
    return static_cast<std::int16_t>(inside ? 0 : -1000);
}

struct CtInfoCase {
    bool ct; // water in air, else the ramp
    std::optional<bool> choice;
    const char* line;
};

TEST(VolumeInfoCtTest, TheCtLineSaysWhatTheLoadDecides) {
    const CtInfoCase cases[] = {
        {true, std::nullopt, "CT numbers: recognised ("},
        {true, false, "CT numbers: not converted\n"},
        {false, std::nullopt, "CT numbers: not converted\n"},
        {false, true, "CT numbers: converted\n"},
    };
    for (const CtInfoCase& c : cases) {
        TempDir dir;
        const auto path = WriteMetaImage(dir / "v.mha", 16, 16, 16, "1 1 1",
                                         c.ct ? VoxelFunction(WaterInAir) : VoxelFunction(Ramp));
        CSpectrumRenderer renderer;
        renderer.SetSourceOpener(OpenVolumeSource);
        renderer.ApplySettings(RendererSettings{.ctConversion = c.choice});
        const std::string line = DescribeCtDecision(*OpenVolumeSource(path), renderer);
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        renderer.OpenVolume(*OpenVolumeSource(path));
        EXPECT_EQ(renderer.Geometry().ctConverted, line.find("not") == std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeInfoTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InfoCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
