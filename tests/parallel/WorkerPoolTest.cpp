#include "renderer/support/WorkerPool.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct PoolCase {
    int threads;
    std::size_t items;
};

void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << c.threads << " threads, " << c.items << " items";
}

class WorkerPoolTest : public testing::TestWithParam<PoolCase> {};

// Every item runs exactly once, on a worker index in range that is never in use twice
// at the same moment (per-worker scratch relies on that), in job after job.
TEST_P(WorkerPoolTest, RunsEveryItemOnceOnDistinctWorkers) {
    const PoolCase c = GetParam();
    WorkerPool pool;
    pool.SetThreadCount(c.threads);
    const int workers = pool.ThreadCount();
    ASSERT_EQ(workers, c.threads);
    for (int job = 0; job < 20; ++job) {
        std::vector<std::atomic<int>> runs(c.items);
        auto busy = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(workers));
        std::atomic<int> badWorker{0};
        std::atomic<int> overlap{0};
        pool.ForEach(c.items, [&](std::size_t item, int worker) {
            if (worker < 0 || worker >= workers) {
                ++badWorker;
                return;
            }
            if (busy[static_cast<std::size_t>(worker)].fetch_add(1) != 0) {
                ++overlap;
            }
            runs[item].fetch_add(1);
            busy[static_cast<std::size_t>(worker)].fetch_sub(1);
        });
        EXPECT_EQ(badWorker.load(), 0);
        EXPECT_EQ(overlap.load(), 0);
        for (std::size_t item = 0; item < c.items; ++item) {
            ASSERT_EQ(runs[item].load(), 1) << "item " << item << " of job " << job;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, WorkerPoolTest,
                         testing::Values(PoolCase{1, 0}, PoolCase{1, 5}, PoolCase{2, 1},
                                         PoolCase{2, 2}, PoolCase{3, 1000}, PoolCase{7, 3},
                                         PoolCase{7, 4096}),
                         [](const testing::TestParamInfo<PoolCase>& param) {
                             return std::to_string(param.param.threads) + "Threads" +
                                    std::to_string(param.param.items) + "Items";
                         });

// Changing the thread count between jobs stops the old workers and starts new ones.
TEST(WorkerPool, ThreadCountChangesBetweenJobs) {
    WorkerPool pool;
    for (int threads : {4, 1, 6, 2, 0}) {
        pool.SetThreadCount(threads);
        std::atomic<int> sum{0};
        pool.ForEach(100, [&](std::size_t item, int) { sum += static_cast<int>(item); });
        EXPECT_EQ(sum.load(), 4950) << threads << " threads";
        EXPECT_GE(pool.ThreadCount(), 1);
    }
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Workers stay awake for a short while after a job, so that the renders of a drag
// find them ready, but a pool with nothing to do must not keep the cores busy.
TEST(WorkerPool, IdleWorkersGoToSleep) {
    WorkerPool pool;
    pool.SetThreadCount(4);
    std::atomic<int> count{0};
    pool.ForEach(64, [&](std::size_t, int) { ++count; });
    ASSERT_EQ(count.load(), 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Three workers kept spinning would use about 0.9 s of processor time here.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.1);
}

// While one item takes long, neither the submitting thread nor the workers that have
// run out of items may spin (or yield in a loop) until it is done.
TEST(WorkerPool, WaitingForALongItemCostsNoProcessorTime) {
    WorkerPool pool;
    pool.SetThreadCount(4);
    pool.ForEach(64, [](std::size_t, int) {});
    const double before = ProcessCpuSeconds();
    pool.ForEach(4, [](std::size_t item, int) {
        if (item == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    });
    // Four threads kept busy would use about 1.6 s of processor time here.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.1);
}

// The caller's own work runs on the calling thread while the workers start on the
// items (a load reads the next chunk while the last one is placed), and a failure in it
// comes back only once every item has run.
TEST(WorkerPool, WorkAlongsideOverlapsTheItemsAndItsFailureWaitsForThem) {
    WorkerPool pool;
    pool.SetThreadCount(3);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0};
    std::atomic<bool> sawAnItemStart{false};
    std::atomic<bool> onCaller{false};
    auto items = [&](std::size_t, int) {
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    pool.ForEachAlongside(64, items, [&] {
        onCaller = std::this_thread::get_id() == caller;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        sawAnItemStart = started.load() > 0;
    });
    EXPECT_TRUE(onCaller.load());
    EXPECT_TRUE(sawAnItemStart.load()) << "no item started while the caller's work ran";
    EXPECT_EQ(started.load(), 64);

    started = 0;
    EXPECT_THROW(pool.ForEachAlongside(64, items, [] { throw std::runtime_error("read failed"); }),
                 std::runtime_error);
    EXPECT_EQ(started.load(), 64);
}

} // namespace
