// orvane-render on every kind of bad input a user can hand it: one line on stderr
// that names the file and the problem, a non-zero exit, and no output file.

#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(int x, int y, int z, std::size_t voxelBytes = 0) {
    Bytes bytes = VolumeBytes(x, y, z, [](int, int, int) { return std::int16_t{0}; });
    bytes.resize(6 + voxelBytes, 0x11);
    return bytes;
}

// Makes the input in `dir` and returns the path to give the tool.
using MakeInput = std::function<std::filesystem::path(const TempDir& dir)>;

struct BadInput {
    const char* label;
    MakeInput make;
    std::string message; // what follows "orvane-render: "
    // A case of what a user may not do: as root, the folder is handed to a user
    // without root's rights, who runs the tool.
    bool aboutRights = false;
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.label;
}

// What only a path can be: a folder, nothing, a loop, a pipe, a device, a file the
// user may not read.
std::vector<BadInput> PathInputs() {
    return {
        {"Directory",
         [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "scans.dat");
             return dir / "scans.dat";
         },
         "\"scans.dat\" is a folder, not a volume file"},
        {"DirectoryWithSlash",
         [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "scans");
             return std::filesystem::path((dir / "scans").string() + "/");
         },
         "\"scans\" is a folder, not a volume file"},
        {"Missing", [](const TempDir& dir) { return dir / "missing.dat"; },
         "\"missing.dat\" cannot be opened: No such file or directory"},
        {"SymlinkLoop",
         [](const TempDir& dir) {
             std::filesystem::create_symlink(dir / "loop.dat", dir / "loop.dat");
             return dir / "loop.dat";
         },
         "\"loop.dat\" cannot be opened: Too many levels of symbolic links"},
        // Opening a named pipe for reading used to wait for a writer forever.
        {"NamedPipe",
         [](const TempDir& dir) {
             if (::mkfifo((dir / "pipe.dat").c_str(), 0600) != 0) {
                 throw std::runtime_error("mkfifo failed");
             }
             return dir / "pipe.dat";
         },
         "\"pipe.dat\" is not a regular file"},
        {"CharacterDevice", [](const TempDir&) { return std::filesystem::path("/dev/zero"); },
         "\"zero\" is not a regular file"},
        {"Unreadable",
         [](const TempDir& dir) {
             WriteBytes(dir / "locked.dat", Header(1, 1, 1, 2));
             std::filesystem::permissions(dir / "locked.dat", std::filesystem::perms::none);
             return dir / "locked.dat";
         },
         "\"locked.dat\" cannot be opened: Permission denied", true},
    };
}

// The shared malformed files, then the paths that are not files at all.
std::vector<BadInput> BadInputs() {
    std::vector<BadInput> inputs;
    for (const MalformedVolume& volume : MalformedVolumes()) {
        const std::string name = std::string(volume.label) + ".dat";
        inputs.push_back({volume.label,
                          [name, bytes = volume.bytes](const TempDir& dir) {
                              WriteBytes(dir / name, bytes);
                              return dir / name;
                          },
                          MalformedVolumeMessage(volume, name)});
    }
    for (BadInput& input : PathInputs()) {
        inputs.push_back(std::move(input));
    }
    return inputs;
}

class RenderToolBadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(RenderToolBadInputTest, PrintsOneLineExitsNonZeroAndWritesNothing) {
    const BadInput& c = GetParam();
    TempDir dir;
    const std::filesystem::path input = c.make(dir);
    const std::filesystem::path output = dir / "out.png";
    const bool withoutRootRights = c.aboutRights && ::geteuid() == 0;
    if (withoutRootRights) {
        GiveToUnprivileged(dir.path());
    }

    const std::vector<std::string> argv = {
        ORVANE_RENDER_PATH, input.string(), "-o",
        output.string(),    "--raw",        (dir / "out.f32").string()};
    const ChildResult run = RunInChild([&] {
        if (withoutRootRights) {
            DropRootRights();
        }
        return ExecProgram(argv);
    });

    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_EQ(run.err, "orvane-render: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    for (const char* name : {"out.png", "out.png.part", "out.f32", "out.f32.part"}) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, RenderToolBadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
