// The programs run from the trees a user gets: a prefix that `cmake --install` filled,
// and the Debian package unpacked. Each tree's orvane-render prints the project's
// version, renders the sample as the build tree's does, and reads a JPEG-compressed
// DICOM series through the decoder installed with it, found from its own folder with
// no variable naming it. To see which decoder ran, the installed one is wrapped in a
// script that notes each start before it runs the real one.

#include "InstallTesting.h"
#include "OrvaneVersion.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;

// The JPEG lossless copy of the series that the import tests write.
const char* const kJpegSeries = "dicom-jpeg-lossless";

ChildResult Render(const fs::path& program, const fs::path& volume, const fs::path& out) {
    return RunProgram({program.string(), volume.string(), "--quiet", "-o", out.string()});
}

// Both images of the same size, no pixel more than `tolerance` grey levels apart.
void ExpectSameImage(const fs::path& actual, const fs::path& expected, int tolerance) {
    const GreyImage a = ReadGreyPng(actual);
    const GreyImage b = ReadGreyPng(expected);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int worst = 0;
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        worst = std::max(worst, std::abs(int{a.rows[i]} - int{b.rows[i]}));
    }
    EXPECT_LE(worst, tolerance) << actual << " against " << expected;
}

// Puts a script in the decoder's place that appends a line to `log` at every start and
// then runs the decoder, moved beside it.
void WrapDecoder(const fs::path& decoder, const fs::path& log) {
    const fs::path real = decoder.string() + ".real";
    fs::rename(decoder, real);
    WriteText(decoder, "#!/bin/sh\necho started >> '" + log.string() + "'\nexec '" + real.string() +
                           "' \"$@\"\n");
    fs::permissions(decoder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
}

// What every tree must do; `root` holds its bin and libexec folders.
void ExpectRunsFrom(const fs::path& root) {
    ::unsetenv("ORVANE_DICOM_DECODER");
    const fs::path render = root / "bin/orvane-render";
    const TempDir out;

    const ChildResult version = RunProgram({render.string(), "--version"});
    EXPECT_TRUE(version.exited && version.exitCode == 0) << Describe(version);
    EXPECT_EQ(version.out, "orvane-render " ORVANE_VERSION_STRING "\n");
    if (*ORVANE_VIEWER_PATH != '\0') {
        const ChildResult viewer = RunProgram({(root / "bin/orvane").string(), "--version"});
        EXPECT_TRUE(viewer.exited && viewer.exitCode == 0) << Describe(viewer);
        EXPECT_EQ(viewer.out.substr(0, viewer.out.find('\n')), "Orvane " ORVANE_VERSION_STRING);
    }

    // The same program from two places, one wisdom file: at most one grey level apart,
    // as images from two sets of FFT plans may be.
    const ChildResult built = Render(ORVANE_RENDER_PATH, ORVANE_SAMPLE_VOLUME, out / "built.png");
    ASSERT_TRUE(built.exited && built.exitCode == 0) << Describe(built);
    const ChildResult installed = Render(render, ORVANE_SAMPLE_VOLUME, out / "installed.png");
    ASSERT_TRUE(installed.exited && installed.exitCode == 0) << Describe(installed);
    ExpectSameImage(out / "installed.png", out / "built.png", 1);

    const fs::path decoder = root / "bin" / ORVANE_DICOM_DECODER_FROM_BINDIR;
    ASSERT_TRUE(fs::exists(decoder)) << decoder;
    WrapDecoder(decoder, out / "decoder-starts");
    const ChildResult jpeg = Render(render, TestVolumes() / kJpegSeries, out / "jpeg.png");
    ASSERT_TRUE(jpeg.exited && jpeg.exitCode == 0) << Describe(jpeg);
    EXPECT_TRUE(fs::exists(out / "decoder-starts")) << "the installed decoder did not run";
    const ChildResult plain = Render(render, TestVolumes() / "dicom", out / "plain.png");
    ASSERT_TRUE(plain.exited && plain.exitCode == 0) << Describe(plain);
    ExpectSameImage(out / "jpeg.png", out / "plain.png", 0); // lossless
}

// Every file under `root`, as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) {
            files.insert(fs::relative(entry.path(), root).string());
        }
    }
    return files;
}

// The fields of a package's control file.
std::map<std::string, std::string> ControlFields(const fs::path& package) {
    const ChildResult info = RunTool(ORVANE_TEST_DPKG_DEB, {"--field", package.string()});
    EXPECT_TRUE(info.exited && info.exitCode == 0) << Describe(info);
    std::map<std::string, std::string> fields;
    static const std::regex kField(R"(^([A-Za-z-]+): (.*)$)");
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch field;
        if (std::regex_match(line, field, kField)) {
            fields[field[1]] = field[2];
        }
    }
    return fields;
}

TEST(InstalledTree, RunsFromItsPrefix) {
    const TempDir prefix;
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix.path()));
    ExpectRunsFrom(prefix.path());
}

TEST(DebianPackage, HoldsWhatAnInstallDoesAndRunsUnpacked) {
    if (*ORVANE_TEST_DPKG_DEB == '\0') {
        GTEST_SKIP() << "dpkg-deb is not installed";
    }
    const TempDir work;
    const std::string config = std::string(ORVANE_BUILD_DIR) + "/CPackConfig.cmake";
    const ChildResult pack =
        RunTool(ORVANE_CPACK, {"--config", config, "-G", "DEB", "-B", work.path().string()});
    ASSERT_TRUE(pack.exited && pack.exitCode == 0) << Describe(pack);
    fs::path package;
    for (const fs::directory_entry& entry : fs::directory_iterator(work.path())) {
        if (entry.path().extension() == ".deb") {
            package = entry.path();
        }
    }
    // Named as Debian names packages, so that `apt install ./orvane_*.deb` finds it.
    ASSERT_EQ(package.filename().string().rfind("orvane_" ORVANE_VERSION_STRING "_", 0), 0u)
        << package << "\n"
        << Describe(pack);

    const std::map<std::string, std::string> fields = ControlFields(package);
    EXPECT_EQ(fields.at("Package"), "orvane");
    EXPECT_EQ(fields.at("Version"), ORVANE_VERSION_STRING);
    EXPECT_EQ(fields.at("Section"), "science");
    // Computed from the libraries the programs link, not listed by hand.
    std::vector<std::string> needed{"libc6",     "libfftw3-single3", "libgdcm",
                                    "libnifti2", "libtiff6",         "libpng16"};
    if (*ORVANE_VIEWER_PATH != '\0') {
        needed.insert(needed.end(), {"libqt6widgets6", "qt6-qpa-plugins"});
    }
    for (const std::string& name : needed) {
        EXPECT_NE(fields.at("Depends").find(name), std::string::npos)
            << name << " is not among " << fields.at("Depends");
    }

    const TempDir unpacked;
    const ChildResult unpack =
        RunTool(ORVANE_TEST_DPKG_DEB, {"--extract", package.string(), unpacked.path().string()});
    ASSERT_TRUE(unpack.exited && unpack.exitCode == 0) << Describe(unpack);
    const TempDir prefix;
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix.path()));
    EXPECT_EQ(FilesUnder(unpacked / "usr"), FilesUnder(prefix.path()));
    ExpectRunsFrom(unpacked / "usr");
}

} // namespace
