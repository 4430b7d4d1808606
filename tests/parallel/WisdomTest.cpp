// Remembered plans: written where the caller says, read back by the next renderer,
// and never a reason for a load to fail.

#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

std::filesystem::path SmallVolume(const TempDir& folder) {
    return WriteVolume(folder / "v.dat", 12, 9, 16, [](int x, int y, int z) {
        return static_cast<std::int16_t>(x + 2 * y + 3 * z);
    });
}

TEST(Wisdom, IsWrittenIntoANewFolderAndReadByTheNextRenderer) {
    TempDir folder;
    const auto volume = SmallVolume(folder);
    const auto wisdom = folder / "settings" / "nested" / "wisdom";
    {
        CSpectrumRenderer renderer;
        renderer.SetWisdomPath(wisdom);
        renderer.LoadVolume(volume);
        ASSERT_TRUE(renderer.HasVolume());
    }
    const std::string written = Contents(wisdom);
    EXPECT_NE(written.find("fftw"), std::string::npos) << written;

    CSpectrumRenderer again;
    again.SetWisdomPath(wisdom);
    again.LoadVolume(volume);
    EXPECT_TRUE(again.HasVolume());
    // Nothing left behind beside the file.
    for (const auto& entry : std::filesystem::directory_iterator(wisdom.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "wisdom");
    }
}

TEST(Wisdom, ABrokenOrUnwritableFileOnlyCostsPlanning) {
    TempDir folder;
    const auto volume = SmallVolume(folder);
    WriteBytes(folder / "garbage", {'(', 'n', 'o', 't', ' ', 'w', 'i', 's', 'd', 'o', 'm'});
    // A folder where the file should be: it can neither be read nor replaced.
    std::filesystem::create_directories(folder / "occupied");
    for (const auto& wisdom : {folder / "garbage", folder / "occupied"}) {
        CSpectrumRenderer renderer;
        renderer.SetWisdomPath(wisdom);
        renderer.OpenVolume(volume);
        EXPECT_TRUE(renderer.HasVolume()) << wisdom;
        EXPECT_NE(g_exposureShift, 0) << wisdom;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "occupied"));
}

} // namespace
