// orvane-render's geometry options: --ct converts Hounsfield units in any format, and
// --info states the cube edge, image size and pixel size that a render with the same
// options loads and writes.

#include "tests/support/ImageFiles.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool with `args` (no shell quoting needed: the test's own paths); its
// exit code and standard output.
std::pair<int, std::string> RunTool(const TempDir& dir, const std::string& args) {
    const std::string command = std::string(ORVANE_RENDER_PATH) + " " + args + " >" +
                                (dir / "stdout").string() + " 2>" + (dir / "stderr").string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir / "stdout")};
}

// Air around a water cube, in Hounsfield units.
std::int16_t WaterInAir(int x, int y, int z) {
    const bool inside = x >= 5 && x < 11 && y >= 5 && y < 11 && z >= 5 && z < 11;
    return static_cast<std::int16_t>(inside ? 0 : -1000);
}

// In the fast mode with the exposure rule, as .dat volumes are shown, so that the
// values decide black and white.
TEST(RenderToolGeometryTest, CtConvertsHounsfieldUnitsSoThatAirIsBlack) {
    TempDir dir;
    const auto volume = WriteMetaImage(dir / "water.mha", 16, 16, 16, "1 1 1", WaterInAir);
    for (const bool ct : {false, true}) {
        const auto png = dir / (ct ? "ct.png" : "plain.png");
        const auto [code, out] =
            RunTool(dir, volume.string() + " -o " + png.string() + " --fast --exposure-rule" +
                             (ct ? " --ct" : " --no-ct"));
        ASSERT_EQ(code, 0) << ReadText(dir / "stderr");
        const GreyImage image = ReadGreyPng(png);
        ASSERT_EQ(image.width, 16);
        // Top row first: row 8 from the top is row 7 of the view, inside the cube.
        const int centre = image.rows[8 * 16 + 8];
        const int corner = image.rows[0];
        if (ct) {
            EXPECT_EQ(centre, 255);
            EXPECT_EQ(corner, 0);
        } else {
            // Every projection is 0 or negative: black all over.
            EXPECT_EQ(centre, 0);
        }
    }
}

TEST(RenderToolGeometryTest, InfoStatesTheCubeEdgeAndPixelSize) {
    TempDir dir;
    // 16 x 16 x 4 voxels of 0.5 x 0.5 x 2 mm: 8 mm on every side, 16 pixels of 0.5 mm.
    const auto volume = WriteMetaImage(dir / "thick.mha", 16, 16, 4, "0.5 0.5 2", WaterInAir);
    const auto [code, out] = RunTool(dir, volume.string() + " --info");
    ASSERT_EQ(code, 0) << ReadText(dir / "stderr");
    EXPECT_NE(out.find("cube edge: 16\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pixel size: 0.5\n"), std::string::npos) << out;
}

// The first whole number after `label` in `text`; -1 when there is none.
int NumberAfter(const std::string& text, const std::string& label) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(label + "([0-9]+)"))) {
        return -1;
    }
    return std::stoi(match[1].str());
}

// Every combination of the options that change how a volume is loaded or shown, one
// bit each.
struct InfoOptions {
    bool quality;
    bool wide;
    bool ct;
    bool fullResolution;

    std::string Flags() const {
        return std::string(quality ? " --quality" : "") + (wide ? " --wide" : "") +
               (ct ? " --ct" : "") + (fullResolution ? " --full-resolution" : "");
    }
};

class InfoTruthTest : public ::testing::TestWithParam<int> {
protected:
    InfoOptions Options() const {
        const int bits = GetParam();
        return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    }
};

// The image size --info states is the size of the image that a render with the same
// options writes, and its cube edge is the edge of the image that the same render
// without the wide field writes (N x N for a cube of edge N): for a .dat volume (a
// power-of-two cube) and for a MetaImage of thick slices (a cube of the longest side).
TEST_P(InfoTruthTest, NamesTheCubeAndImageThatTheSameOptionsRender) {
    TempDir dir;
    const auto dat = WriteVolume(dir / "small.dat", 20, 12, 6, WaterInAir);
    const auto thick = WriteMetaImage(dir / "thick.mha", 20, 12, 6, "1 1 2.5", WaterInAir);
    const InfoOptions options = Options();
    InfoOptions narrow = options;
    narrow.wide = false;
    for (const auto& volume : {dat, thick}) {
        SCOPED_TRACE(volume.filename().string() + options.Flags());
        const auto [infoCode, info] = RunTool(dir, volume.string() + " --info" + options.Flags());
        ASSERT_EQ(infoCode, 0) << ReadText(dir / "stderr");
        const auto [code, out] =
            RunTool(dir, volume.string() + " -o " + (dir / "wide.png").string() + options.Flags());
        ASSERT_EQ(code, 0) << ReadText(dir / "stderr");
        const auto [narrowCode, narrowOut] =
            RunTool(dir, volume.string() + " -o " + (dir / "cube.png").string() + narrow.Flags());
        ASSERT_EQ(narrowCode, 0) << ReadText(dir / "stderr");
        const GreyImage image = ReadGreyPng(dir / "wide.png");
        const GreyImage cube = ReadGreyPng(dir / "cube.png");
        EXPECT_EQ(NumberAfter(info, "image size: "), image.width) << info;
        EXPECT_EQ(NumberAfter(info, "image size: [0-9]+ × "), image.height) << info;
        EXPECT_EQ(NumberAfter(info, "cube edge: "), cube.width) << info;
        EXPECT_EQ(cube.height, cube.width);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCombination, InfoTruthTest, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int>& param) {
                             const int bits = param.param;
                             std::string name = (bits & 1) != 0 ? "Quality" : "Fast";
                             name += (bits & 2) != 0 ? "Wide" : "";
                             name += (bits & 4) != 0 ? "Ct" : "";
                             name += (bits & 8) != 0 ? "FullResolution" : "";
                             return name;
                         });

} // namespace
