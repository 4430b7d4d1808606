// orvane-render's outputs under concurrency, signals and a full standard output: runs
// racing for one file always leave a whole PNG, a kill leaves no temporary and every
// earlier file as it was, and a text that cannot be written is an error of one line.

#include "tests/robust/ToolRuns.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int16_t Ramp(int x, int y, int z) {
    return static_cast<std::int16_t>(100 * x - 30 * y + 11 * z * z);
}

TEST(RenderToolRaceTest, ConcurrentRunsToOneOutputAlwaysLeaveAWholePng) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "in.dat", 24, 20, 16, Ramp);
    const std::string png = (dir / "out.png").string();
    const std::string raw = (dir / "out.f32").string();
    for (int pair = 0; pair < 20; ++pair) {
        const pid_t first = StartRenderTool({volume.string(), "-o", png, "--raw", raw});
        const pid_t second = StartRenderTool({volume.string(), "-o", png, "--raw", raw});
        const ChildResult a = WaitForChild(first);
        const ChildResult b = WaitForChild(second);
        ASSERT_EQ(a.exitCode, 0) << "pair " << pair << ": " << Describe(a);
        ASSERT_EQ(b.exitCode, 0) << "pair " << pair << ": " << Describe(b);
        const GreyPng image = DecodePngFile(png);
        ASSERT_TRUE(image.valid) << "pair " << pair;
        ASSERT_EQ(std::filesystem::file_size(raw),
                  4u * static_cast<unsigned>(image.width) * static_cast<unsigned>(image.height))
            << "pair " << pair;
    }
    EXPECT_EQ(SnapshotFolder(dir.path()).size(), 3u) << "no temporary is left";
}

std::string SignalName(int signal) {
    return signal == SIGINT ? "Interrupt" : signal == SIGTERM ? "Terminate" : "HangUp";
}

bool HasTemporary(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.ends_with(".part") && name.starts_with("keep.png.")) {
            return true;
        }
    }
    return false;
}

class RenderToolSignalTest : public ::testing::TestWithParam<int> {};

// The PNG's temporary is complete while the tool waits for a reader of the pipe given
// as --raw; the signal then must remove it and leave the old PNG.
TEST_P(RenderToolSignalTest, LeavesNoTemporaryAndTheOldFile) {
    const int signal = GetParam();
    TempDir dir;
    const auto volume = WriteVolume(dir / "in.dat", 6, 5, 4, Ramp);
    WriteBytes(dir / "keep.png", {'o', 'l', 'd', '\n'});
    ASSERT_EQ(::mkfifo((dir / "nobody-reads").c_str(), 0600), 0);
    const FolderSnapshot before = SnapshotFolder(dir.path());
    const pid_t tool = StartRenderTool({volume.string(), "-o", (dir / "keep.png").string(), "--raw",
                                        (dir / "nobody-reads").string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!HasTemporary(dir.path()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool sawTemporary = HasTemporary(dir.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // into the wait for a reader
    ::kill(tool, signal);
    const ChildResult ended = WaitForChild(tool);
    EXPECT_TRUE(sawTemporary);
    EXPECT_FALSE(ended.exited) << Describe(ended);
    EXPECT_EQ(ended.signal, signal) << Describe(ended);
    const FolderSnapshot after = SnapshotFolder(dir.path());
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderToolSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return SignalName(param.param);
                         });

// A full disk, as /dev/full gives it: our one line, nothing of libpng's.
TEST(RenderToolFullOutputTest, IsOneLineAndANonZeroExit) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "in.dat", 6, 5, 4, Ramp);
    const struct {
        std::vector<std::string> args;
        const char* stdoutTo;
        std::string err;
    } cases[] = {
        {{"--help"},
         "/dev/full",
         "orvane-render: standard output cannot be written: No space left on device\n"},
        {{"--version"},
         "/dev/full",
         "orvane-render: standard output cannot be written: No space left on device\n"},
        {{volume.string(), "-o", "/dev/full"},
         "",
         "orvane-render: \"/dev/full\" cannot be written: No space left on device\n"},
        {{volume.string(), "-o", (dir / "out.png").string(), "--raw", "/dev/full"},
         "",
         "orvane-render: \"/dev/full\" cannot be written: No space left on device\n"},
    };
    for (const auto& c : cases) {
        const ChildResult run = RunRenderTool(c.args, c.stdoutTo);
        EXPECT_TRUE(run.exited) << Describe(run);
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
    // The same texts to a working output still succeed.
    const ChildResult help = RunRenderTool({"--help"}, "/dev/null");
    EXPECT_EQ(help.exitCode, 0) << Describe(help);
    EXPECT_EQ(help.err, "");
}

} // namespace
