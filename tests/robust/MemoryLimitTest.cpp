// Loading under an address-space limit: a volume whose spectrum does not fit is
// refused with a message that names the memory it needs, the process carries on with
// no volume, and nothing is allocated before the header has been checked. Each case
// runs in a child process, which takes the limit with it when it ends.

#include "tests/robust/AddressSpaceLimitTest.h"

#include "renderer/support/AlignedArray.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/WorkerPool.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/AddressSpace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kKiB = std::int64_t{1} << 10;

// A header announcing an n-cube, in a file of `length` bytes whose missing voxels
// read as zeros and take no disk (the file is sparse).
std::filesystem::path WriteCubeHeader(const std::filesystem::path& path, int n,
                                      std::int64_t length) {
    const auto lo = static_cast<std::uint8_t>(n & 0xFF);
    const auto hi = static_cast<std::uint8_t>(n >> 8);
    WriteBytes(path, {lo, hi, lo, hi, lo, hi});
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length));
    return path;
}

std::filesystem::path WriteFullCube(const std::filesystem::path& path, int n) {
    return WriteCubeHeader(path, n, 6 + 2 * std::int64_t{n} * n * n);
}

// One load in the child, reported on stdout as "loaded N" or "refused: <message>".
void LoadAndReport(CSpectrumRenderer& renderer, const std::filesystem::path& path) {
    try {
        renderer.OpenVolume(path);
        std::printf("loaded %d\n", renderer.m_imageWidth);
    } catch (const VolumeLoadError& error) {
        std::printf("refused: %s\n", error.what());
    }
    std::printf("has volume: %s\n", renderer.HasVolume() ? "yes" : "no");
}

class MemoryLimitTest : public AddressSpaceLimitTest {};

TEST_F(MemoryLimitTest, SpectrumThatDoesNotFitIsRefusedAndTheNextLoadWorks) {
    const auto big = WriteFullCube(m_dir / "big.dat", 512);
    const auto small = WriteVolume(m_dir / "small.dat", 6, 5, 7,
                                   [](int x, int y, int z) { return std::int16_t(x + y * z); });

    const ChildResult child = RunInChild([&] {
        LimitAddressSpace(512 * kMiB);
        CSpectrumRenderer renderer;
        LoadAndReport(renderer, big);
        LoadAndReport(renderer, small);
        return 0;
    });

    ASSERT_TRUE(child.exited) << Describe(child);
    EXPECT_EQ(child.exitCode, 0) << Describe(child);
    // 8 * 512^3 bytes of spectrum, 8 * 512^2 of slice and 3 * 512^2 of image.
    EXPECT_EQ(child.out, "refused: \"big.dat\" needs 1,027 MiB of memory (a 512 × 512 × 512 "
                         "cube), more than is available\n"
                         "has volume: no\n"
                         "loaded 8\n"
                         "has volume: yes\n");
}

TEST_F(MemoryLimitTest, HeaderAndLengthAreCheckedBeforeAnythingIsAllocated) {
    // A 512^3 header in a 6-byte file: the spectrum would not fit in the headroom the
    // child leaves itself, so the length check must come first.
    const auto header = WriteCubeHeader(m_dir / "header.dat", 512, 6);
    const auto oneShort = WriteCubeHeader(m_dir / "short.dat", 512, 6 + 2 * 512 * 512 * 512 - 1);

    const ChildResult child = RunInChild([&] {
        LimitAddressSpace(AddressSpaceInUse() + 4 * kMiB);
        CSpectrumRenderer renderer;
        LoadAndReport(renderer, header);
        LoadAndReport(renderer, oneShort);
        // The limit is real: had the spectrum come first, it would have been refused.
        try {
            AlignedArray<Complex> spectrum;
            spectrum.Allocate(std::size_t{512} * 512 * 512);
            std::printf("the limit does not hold\n");
        } catch (const std::bad_alloc&) {
            std::printf("no room for the spectrum\n");
        }
        return 0;
    });

    ASSERT_TRUE(child.exited) << Describe(child);
    EXPECT_EQ(child.out, "refused: \"header.dat\" is too short: its header announces 512 × 512 × "
                         "512 voxels (268,435,462 bytes) but the file has 6 bytes\n"
                         "has volume: no\n"
                         "refused: \"short.dat\" is too short: its header announces 512 × 512 × "
                         "512 voxels (268,435,462 bytes) but the file has 268,435,461 bytes\n"
                         "has volume: no\n"
                         "no room for the spectrum\n");
}

// Between "the spectrum does not fit" and "everything fits" lies a band of limits
// where only the transform's own working memory is missing. A load there must be
// refused like any other shortage, not end the process.
struct ShortageBand {
    int edge;
    std::int64_t step;
    std::int64_t widest;
};

void PrintTo(const ShortageBand& band, std::ostream* os) {
    *os << "edge " << band.edge;
}

class WorkingMemoryShortageTest : public MemoryLimitTest,
                                  public ::testing::WithParamInterface<ShortageBand> {};

TEST_P(WorkingMemoryShortageTest, IsRefusedOrLoadsButNeverEndsTheProcess) {
    const ShortageBand band = GetParam();
    const auto cube = WriteFullCube(m_dir / "cube.dat", band.edge);
    const std::int64_t spectrum = 8 * std::int64_t{band.edge} * band.edge * band.edge;
    const std::string refusal = "refused: \"cube.dat\" needs";
    int refused = 0;
    bool loaded = false;
    // Upwards until the first load that succeeds: more headroom cannot change that.
    for (std::int64_t headroom = 0; headroom <= band.widest && !loaded; headroom += band.step) {
        const ChildResult child = RunInChild([&] {
            LimitAddressSpace(AddressSpaceInUse() + spectrum + headroom);
            CSpectrumRenderer renderer;
            LoadAndReport(renderer, cube);
            return 0;
        });
        ASSERT_TRUE(child.exited) << "headroom " << headroom / kKiB << " KiB: " << Describe(child);
        if (child.out.rfind(refusal, 0) == 0) {
            EXPECT_EQ(child.out.substr(child.out.find('\n')), "\nhas volume: no\n");
            ++refused;
        } else {
            EXPECT_EQ(child.out, "loaded " + std::to_string(band.edge) + "\nhas volume: yes\n")
                << "headroom " << headroom / kKiB << " KiB";
            loaded = true;
        }
    }
    // The sweep must start below the band and end above it to have tested anything.
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(loaded);
}

INSTANTIATE_TEST_SUITE_P(Edges, WorkingMemoryShortageTest,
                         ::testing::Values(ShortageBand{32, 32 * kKiB, 32 * kMiB},
                                           ShortageBand{64, 64 * kKiB, 32 * kMiB}),
                         [](const ::testing::TestParamInfo<ShortageBand>& param) {
                             return "Edge" + std::to_string(param.param.edge);
                         });

// The band again at 512^3, where the plans run on every thread of the pool: a plan
// that took memory while it ran (FFTW's buffered solvers do, on the executing
// thread, and a worker's first allocation reserves a whole arena) ended the process
// on 15 threads at limits a little above the refusal. Every limit must give a
// refusal or the image, at one thread, four and one per core.
class ExecutionShortageTest : public MemoryLimitTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExecutionShortageTest, IsRefusedOrRendersAtEveryThreadCount) {
    const int threads = GetParam();
    const auto cube = WriteFullCube(m_dir / "cube.dat", 512);
    const auto wisdom = m_dir / "wisdom";
    const auto load = [&](std::int64_t limit) {
        return RunInChild([&] {
            if (limit > 0) {
                LimitAddressSpace(AddressSpaceInUse() + limit);
            }
            CSpectrumRenderer renderer;
            renderer.SetThreadCount(threads);
            renderer.SetWisdomPath(wisdom);
            LoadAndReport(renderer, cube);
            renderer.Turn(30.0f, -20.0f);
            return 0;
        });
    };
    // Measured plans once, so that the sweep does not measure them at every step.
    const ChildResult first = load(0);
    ASSERT_EQ(first.out, "loaded 512\nhas volume: yes\n") << Describe(first);

    const std::int64_t spectrum = 8 * std::int64_t{512} * 512 * 512;
    const std::string refusal = "refused: \"cube.dat\" needs 1,027 MiB of memory";
    int refused = 0;
    bool loaded = false;
    // Half-MiB steps from a limit where only the spectrum fits in the three quarters of
    // the address space that a load plans for, to the first load that succeeds (more
    // cannot change that); the band where runs ended was over 5 MiB wide.
    const std::int64_t margin = spectrum / 3;
    for (std::int64_t headroom = margin; headroom <= margin + 96 * kMiB && !loaded;
         headroom += kMiB / 2) {
        const ChildResult child = load(spectrum + headroom);
        ASSERT_TRUE(child.exited) << "headroom " << headroom / kKiB << " KiB: " << Describe(child);
        if (child.out.rfind(refusal, 0) == 0) {
            EXPECT_EQ(child.out.substr(child.out.find('\n')), "\nhas volume: no\n");
            ++refused;
        } else {
            EXPECT_EQ(child.out, "loaded 512\nhas volume: yes\n")
                << "headroom " << headroom / kKiB << " KiB";
            loaded = true;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(loaded);
}

INSTANTIATE_TEST_SUITE_P(Threads, ExecutionShortageTest, ::testing::Values(1, 4, 0),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 0 ? std::string("OnePerCore")
                                                     : std::to_string(param.param) + "Threads";
                         });

// The reason the band above is safe, shape by shape: once planned, running a plan
// on several workers at once needs no memory at all. Every edge the loader may pick,
// even and odd, with the plane and column plans of the load and the row plan of a
// render; the limit leaves almost nothing beyond what is in use.
class PlanExecutionTest : public MemoryLimitTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlanExecutionTest, AllocatesNothingOnAnyWorker) {
    const int n = GetParam();
    const ChildResult child = RunInChild([n] {
        constexpr int kWorkers = 4;
        const auto plane = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        std::vector<AlignedArray<Complex>> buffers(kWorkers);
        for (AlignedArray<Complex>& buffer : buffers) {
            buffer.Allocate(std::max<std::size_t>(plane, 32 * static_cast<std::size_t>(n)));
            std::fill_n(buffer.get(), buffer.size(), Complex{1.0f, 0.0f});
        }
        Complex* first = buffers[0].get();
        const FftPlan plans[] = {
            FftPlan::Plane2D(n, n, FftDirection::Forward, first, PlanRigour::Measure),
            FftPlan::Batch1D(n, 32, 32, 1, FftDirection::Forward, first, PlanRigour::Measure),
            FftPlan::Batch1D(n, 8, 1, n, FftDirection::Backward, first, PlanRigour::Measure),
            FftPlan::Batch1D(n, 8, 8, 1, FftDirection::Backward, first, PlanRigour::Measure),
        };
        WorkerPool pool;
        pool.SetThreadCount(kWorkers);
        pool.ForEach(kWorkers, [](std::size_t, int) {}); // the threads exist from here on
        LimitAddressSpace(AddressSpaceInUse() + 256 * kKiB);
        for (const FftPlan& plan : plans) {
            pool.ForEach(std::size_t{2} * kWorkers,
                         [&](std::size_t, int worker) { plan.Execute(buffers[worker].get()); });
        }
        std::printf("ran\n");
        return 0;
    });
    ASSERT_TRUE(child.exited) << Describe(child);
    EXPECT_EQ(child.out, "ran\n") << Describe(child);
}

INSTANTIATE_TEST_SUITE_P(Edges, PlanExecutionTest,
                         ::testing::Values(96, 160, 243, 256, 343, 375, 500, 512),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Edge" + std::to_string(param.param);
                         });

// The same band for the plans alone, at sizes where FFTW's working memory is large
// enough to fall into it (loading such a cube end to end is too slow to sweep).
struct PlanShape {
    int n0, n1, n2; // n2 == 0 for a 2-D plan
};

void PrintTo(const PlanShape& shape, std::ostream* os) {
    *os << shape.n0 << " x " << shape.n1 << (shape.n2 > 0 ? " x " + std::to_string(shape.n2) : "");
}

class PlanShortageTest : public MemoryLimitTest, public ::testing::WithParamInterface<PlanShape> {};

TEST_P(PlanShortageTest, IsABadAllocNeverTheEndOfTheProcess) {
    const PlanShape shape = GetParam();
    const std::size_t count = static_cast<std::size_t>(shape.n0) * shape.n1 *
                              static_cast<std::size_t>(shape.n2 > 0 ? shape.n2 : 1);
    AlignedArray<Complex> buffer;
    buffer.Allocate(count);
    std::fill_n(buffer.get(), count, Complex{1.0f, 0.0f});
    int refused = 0;
    bool planned = false;
    for (std::int64_t headroom = 0; headroom <= 32 * kMiB && !planned; headroom += 64 * kKiB) {
        const ChildResult child = RunInChild([&] {
            LimitAddressSpace(AddressSpaceInUse() + headroom);
            try {
                const FftPlan plan =
                    shape.n2 > 0 ? FftPlan::Forward3D(shape.n0, shape.n1, shape.n2, buffer.get())
                                 : FftPlan::Backward2D(shape.n0, shape.n1, buffer.get());
                plan.Execute(buffer.get());
                // A constant array transforms to its sum at the origin.
                std::printf("ran: %.0f\n", static_cast<double>(buffer[0].re));
            } catch (const std::bad_alloc&) {
                std::printf("refused\n");
            }
            return 0;
        });
        ASSERT_TRUE(child.exited) << "headroom " << headroom / kKiB << " KiB: " << Describe(child);
        if (child.out == "refused\n") {
            ++refused;
        } else {
            EXPECT_EQ(child.out, "ran: " + std::to_string(count) + "\n");
            planned = true;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(planned);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PlanShortageTest,
                         ::testing::Values(PlanShape{512, 512, 0}, PlanShape{256, 256, 256}),
                         [](const ::testing::TestParamInfo<PlanShape>& param) {
                             const PlanShape& s = param.param;
                             return s.n2 > 0 ? "Cube" + std::to_string(s.n0)
                                             : "Square" + std::to_string(s.n0);
                         });

} // namespace
