// orvane-render's frame series under every address-space limit from where the program
// starts to where it has room to spare, a mebibyte apart: each run either writes all
// its files or refuses in one line and writes none; none ends by a signal (an uncaught
// exception, an abort inside a library). One rendering thread, so that the limits
// probe the program's own allocations (its encoder threads, its outputs) rather than
// the transforms' per-thread scratch. Each run is its own child process. Under the same
// limits, --info's promise for a MetaImage is what its render then loads.

#include "tests/support/AddressSanitizer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

std::int16_t Lumpy(int x, int y, int z) {
    return static_cast<std::int16_t>(40 * x + 7 * y * y - 3 * z + ((x * y + z) % 5) * 90);
}

// `settings`, when not empty, is the child's settings folder, and so where it keeps its
// FFT plans.
ChildResult RunUnderLimit(std::int64_t bytes, const std::vector<std::string>& args,
                          const std::filesystem::path& settings = {}) {
    return RunInChild([&]() {
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return 90;
        }
        if (!settings.empty() && ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1) != 0) {
            return 91;
        }
        std::vector<std::string> words = {ORVANE_RENDER_PATH};
        words.insert(words.end(), args.begin(), args.end());
        return ExecProgram(words);
    });
}

TEST(RenderToolLimitTest, EveryLimitGivesAllFilesOrOneLineAndNone) {
#ifdef ORVANE_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 40, 36, 30, Lumpy); // a 64-cube
    const std::filesystem::path out = dir / "out";
    int written = 0;
    int refused = 0;
    for (std::int64_t limit = 8 * kMiB; limit <= 100 * kMiB; limit += kMiB) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        // Below what the program and its libraries need to start (the dynamic loader,
        // the libraries' own static set-up) nothing of ours runs.
        const ChildResult start = RunUnderLimit(limit, {"--version"});
        if (!start.exited || start.exitCode != 0) {
            continue;
        }
        const ChildResult run =
            RunUnderLimit(limit, {volume.string(), "-o", (out / "t.png").string(), "--raw",
                                  (out / "t.f32").string(), "--turntable", "6", "--threads", "1"});
        const std::string at = "under a limit of " + std::to_string(limit / kMiB) + " MiB";
        ASSERT_TRUE(run.exited) << at << ": " << Describe(run);
        const auto files = std::distance(std::filesystem::directory_iterator(out),
                                         std::filesystem::directory_iterator());
        if (run.exitCode == 0) {
            ++written;
            EXPECT_EQ(files, 12) << at;
            EXPECT_EQ(run.err, "") << at;
        } else {
            ++refused;
            EXPECT_EQ(run.exitCode, 1) << at << ": " << Describe(run);
            EXPECT_EQ(run.err.rfind("orvane-render: ", 0), 0u) << at << ": " << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << at << ": " << run.err;
            EXPECT_EQ(files, 0) << at;
        }
    }
    // The sweep spans both outcomes, or it proves nothing.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

// What --info promises under an address-space limit is what the render then loads: the
// cube edge it names is the image's size, and a volume it calls too large to load is
// refused. The sweep runs from where the volume must be binned to where it loads whole.
TEST(RenderToolLimitTest, InfoPromisesWhatTheLoadDoesUnderEveryLimit) {
#ifdef ORVANE_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    TempDir dir;
    const auto volume = WriteMetaImage(dir / "v.mha", 160, 150, 140, "1 1 1", Lumpy);
    // Plans of its own, measured once without a limit: what a render under a limit
    // needs must not depend on what the suite's other tests left in a shared file.
    const std::filesystem::path settings = dir / "settings";
    std::filesystem::create_directory(settings);
    ASSERT_EQ(RunUnderLimit(kMiB << 14,
                            {volume.string(), "-o", (dir / "warm.png").string(), "--threads", "2"},
                            settings)
                  .exitCode,
              0);
    std::set<int> edges;
    for (std::int64_t limit = 40 * kMiB; limit <= 120 * kMiB; limit += 3 * kMiB) {
        const std::string at = "under a limit of " + std::to_string(limit / kMiB) + " MiB";
        const ChildResult start = RunUnderLimit(limit, {"--version"});
        if (!start.exited || start.exitCode != 0) {
            continue;
        }
        const ChildResult info =
            RunUnderLimit(limit, {volume.string(), "--info", "--threads", "2"}, settings);
        ASSERT_TRUE(info.exited && info.exitCode == 0) << at << ": " << Describe(info) << info.err;
        const std::size_t edgeAt = info.out.find("\ncube edge: ");
        ASSERT_NE(edgeAt, std::string::npos) << info.out;
        const int edge = std::stoi(info.out.substr(edgeAt + 12));
        const bool refused = info.out.find("too large to load") != std::string::npos;
        // With only a few mebibytes left, the render's own set-up before its load (the
        // transforms' wisdom, its plans) can take the last of them; such a run refuses
        // with the memory message, which the first test covers.
        const std::size_t availableAt = info.out.find(" MiB available");
        ASSERT_NE(availableAt, std::string::npos) << info.out;
        const std::size_t numberAt = info.out.rfind('(', availableAt) + 1;
        if (std::stoll(info.out.substr(numberAt, availableAt - numberAt)) < 16) {
            continue;
        }
        const std::filesystem::path png = dir / "out.png";
        std::filesystem::remove(png);
        const ChildResult render =
            RunUnderLimit(limit, {volume.string(), "-o", png.string(), "--threads", "2"}, settings);
        ASSERT_TRUE(render.exited) << at << ": " << Describe(render);
        if (refused) {
            EXPECT_EQ(render.exitCode, 1) << at;
            EXPECT_NE(render.err.find("more than is available"), std::string::npos)
                << at << ": " << render.err;
            edges.insert(0);
            continue;
        }
        ASSERT_EQ(render.exitCode, 0) << at << ": " << render.err;
        EXPECT_EQ(ReadGreyPng(png).width, edge) << at;
        edges.insert(edge);
    }
    // Both the binned and the whole cube were promised and kept, or the sweep proves
    // nothing.
    EXPECT_TRUE(edges.count(160) == 1 && edges.count(80) == 1) << "edges seen: " << edges.size();
}

} // namespace
