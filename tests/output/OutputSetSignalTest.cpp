// SIGINT, SIGTERM and SIGHUP while an output set is being written, in child
// processes: the program ends by the signal as it always did, and leaves no
// temporary behind and every earlier file as it was.

#include "output/OutputSet.h"
#include "output/TemporaryFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool RunnerIgnores(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

class OutputSetSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(OutputSetSignalTest, WhileWritingRemovesOurTemporariesAndEndsBySignal) {
    const int signal = GetParam();
    if (RunnerIgnores(signal)) {
        GTEST_SKIP() << "the test runner ignores signal " << signal;
    }
    TempDir dir;
    WriteBytes(dir / "keep.png", Bytes{'o', 'l', 'd'});
    const FolderSnapshot before = SnapshotFolder(dir.path());
    const ChildResult child = RunInChild([&] {
        OutputSet outputs;
        outputs.Add(dir / "keep.png", Bytes(1000, 7));
        outputs.Add(dir / "new.f32", [signal](int fd) {
            WriteAll(fd, Bytes(500, 1));
            ::raise(signal);
        });
        outputs.Commit();
        return 0;
    });
    EXPECT_FALSE(child.exited) << Describe(child);
    EXPECT_EQ(child.signal, signal) << Describe(child);
    const FolderSnapshot after = SnapshotFolder(dir.path());
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

// A signal that arrives while the temporaries are being renamed waits until all of
// them are in place, so a kill never leaves a mixed pair.
TEST_P(OutputSetSignalTest, DuringTheRenamesWaitsForTheLastOne) {
    const int signal = GetParam();
    if (RunnerIgnores(signal)) {
        GTEST_SKIP() << "the test runner ignores signal " << signal;
    }
    TempDir dir;
    const ChildResult child = RunInChild([&] {
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        TemporaryFile first(folder, "a", std::nullopt);
        TemporaryFile second(folder, "b", std::nullopt);
        TemporaryFile unfinished(folder, "c", std::nullopt);
        WriteAll(first.fd(), Bytes{'1'});
        WriteAll(second.fd(), Bytes{'2'});
        first.Finish();
        second.Finish();
        {
            const RenameGuard guard;
            first.RenameOver("a");
            ::raise(signal);
            std::fputs("still running", stdout);
            std::fflush(stdout);
            second.RenameOver("b");
        }
        std::fputs(", and after the renames too", stdout);
        return 0;
    });
    EXPECT_EQ(child.signal, signal) << Describe(child);
    EXPECT_EQ(child.out, "still running");
    const FolderSnapshot after = SnapshotFolder(dir.path());
    ASSERT_EQ(after.size(), 2u) << SnapshotDifference({}, after);
    EXPECT_EQ(after.count("a") + after.count("b"), 2u) << SnapshotDifference({}, after);
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputSetSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == SIGINT    ? "Interrupt"
                                                : param.param == SIGTERM ? "Terminate"
                                                                         : "HangUp");
                         });

// A signal handled on another thread while this one creates temporaries: whatever
// moment it lands on, the program ends by it and leaves none of them behind. Each
// delay is tried several times, as the moment within a creation is a matter of luck.
struct OtherThreadCase {
    const char* name;
    int signal;
    int delayMicroseconds;
};

const OtherThreadCase kOtherThreadCases[] = {
    {"TerminateAtOnce", SIGTERM, 0},   {"TerminateSoon", SIGTERM, 200},
    {"TerminateLater", SIGTERM, 2000}, {"InterruptSoon", SIGINT, 200},
    {"HangUpLater", SIGHUP, 2000},     {"PipeSoon", SIGPIPE, 200},
};

void PrintTo(const OtherThreadCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherThreadSignalTest : public ::testing::TestWithParam<OtherThreadCase> {};

TEST_P(OtherThreadSignalTest, LeavesNoTemporaryBehind) {
    const OtherThreadCase& param = GetParam();
    if (RunnerIgnores(param.signal)) {
        GTEST_SKIP() << "the test runner ignores signal " << param.signal;
    }
    for (int attempt = 0; attempt < 12; ++attempt) {
        TempDir dir;
        const ChildResult child = RunInChild([&] {
            const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            std::atomic<bool> started{false};
            std::thread killer([&] {
                while (!started.load()) {
                }
                std::this_thread::sleep_for(
                    std::chrono::microseconds(param.delayMicroseconds + 37 * attempt));
                ::raise(param.signal); // handled on this thread, not the creating one
                for (;;) {
                    ::pause();
                }
            });
            for (;;) {
                std::vector<std::unique_ptr<TemporaryFile>> files;
                files.reserve(8);
                for (int i = 0; i < 8; ++i) {
                    files.push_back(std::make_unique<TemporaryFile>(
                        folder, "frame-" + std::to_string(i) + ".png", std::nullopt));
                }
                started.store(true);
            }
            killer.join();
            return 0;
        });
        ASSERT_FALSE(child.exited) << Describe(child);
        EXPECT_EQ(child.signal, param.signal) << Describe(child);
        const FolderSnapshot after = SnapshotFolder(dir.path());
        ASSERT_TRUE(after.empty()) << "attempt " << attempt << ":\n"
                                   << SnapshotDifference({}, after);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, OtherThreadSignalTest, ::testing::ValuesIn(kOtherThreadCases),
                         [](const ::testing::TestParamInfo<OtherThreadCase>& param) {
                             return std::string(param.param.name);
                         });

// nohup's ignored SIGHUP stays ignored, and a program's own handler stays its own.
TEST(OutputSetSignalTest, LeavesIgnoredAndHandledSignalsAlone) {
    TempDir dir;
    const ChildResult child = RunInChild([&] {
        ::signal(SIGHUP, SIG_IGN);
        static volatile std::sig_atomic_t handled = 0;
        ::signal(SIGTERM, [](int) { handled = 1; });
        OutputSet outputs;
        outputs.Add(dir / "a.png", [](int fd) {
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            WriteAll(fd, Bytes{'a'});
        });
        outputs.Commit();
        return handled == 1 ? 0 : 3;
    });
    EXPECT_TRUE(child.exited) << Describe(child);
    EXPECT_EQ(child.exitCode, 0) << Describe(child);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.png"));
}

} // namespace
