// orvane-render's geometry options: --ct converts Hounsfield units in any format, and
// --info states the cube edge and pixel size the load would use.

#include "tests/support/ImageFiles.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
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

TEST(RenderToolGeometryTest, CtConvertsHounsfieldUnitsSoThatAirIsBlack) {
    TempDir dir;
    const auto volume = WriteMetaImage(dir / "water.mha", 16, 16, 16, "1 1 1", WaterInAir);
    for (const bool ct : {false, true}) {
        const auto png = dir / (ct ? "ct.png" : "plain.png");
        const auto [code, out] =
            RunTool(dir, volume.string() + " -o " + png.string() + (ct ? " --ct" : ""));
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

} // namespace
