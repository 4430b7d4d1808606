/*
 * Times what the machine itself can do (a triad loop and FFTW transforms) and what the renderer
 * does, both in this process and through orvane-render child processes, then prints one against
 * the other. RegisterFloorBenchmarks stores the volumes pointer and registers the bodies, the
 * benchmark library runs them later, and PrintFloorSummary comes last. Results reach the summary
 * by two routes: medians through the caller's lookup, and g_figures, which the turntable bodies
 * fill. Both routes are keyed by the same name-building functions, so registration and summary
 * must stay in step.
 */
#include "bench/FloorBench.h"

#include "bench/BatchRuns.h"
#include "bench/PrintRatio.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/support/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// Steps of 360 / 36 = 10 degrees. The orvane-render runs use this count too, and twice it.
constexpr int kTurntableFrames = 36;
// Runs of each orvane-render turntable: the wall per frame is a difference of two runs'
// medians, and a busy machine disturbs single runs. The longer run makes the difference
// large against that disturbance.
constexpr int kLongTurntableFrames = 360;
// An odd count, so that Median returns one run's own value and not the mean of two.
constexpr int kBatchRuns = 5;
// Bytes of one tap: a single-precision complex cell.
constexpr double kTapBytes = 8.0;
// One fast sample gathers 8 x 8 = 64 bytes, one quality sample 64 x 8 = 512.
constexpr double kFastSampleTaps = 8.0;
constexpr double kQualitySampleTaps = 64.0;
// Three arrays of 128 MiB: far beyond every cache.
constexpr std::size_t kTriadFloats = std::size_t{1} << 25;

// Not owned. RegisterFloorBenchmarks sets it, and Loaded, Folder and the bodies dereference it, so
// they may run only after registration.
BenchVolumes* g_volumes = nullptr;
// Figures that a benchmark works out itself (a turntable's median frame, a child's
// system CPU), by name, in milliseconds or per cent.
std::map<std::string, double> g_figures;

// 1 and 2 are spelt out and any other count becomes threads:all, so that a name does not depend on
// the machine's number of threads.
std::string Threads(int threads) {
    return threads == 1 ? "threads:1" : threads == 2 ? "threads:2" : "threads:all";
}

const char* ModeName(RenderMode mode) {
    return mode == RenderMode::Quality ? "quality" : "fast";
}

// For example Turntable/fast/N:512/threads:1, which serves both as the registered name and as the
// key in g_figures.
std::string TurntableName(RenderMode mode, int n, int threads) {
    return std::string("Turntable/") + ModeName(mode) + "/N:" + std::to_string(n) + "/" +
           Threads(threads);
}

std::string C2rName(int n, int threads) {
    return "Floor/fftw-c2r-2d/N:" + std::to_string(n) + "/" + Threads(threads);
}

std::string TriadName(int threads) {
    return "Floor/triad/" + Threads(threads);
}

std::string R2cName(int n) {
    return "Floor/fftw-r2c-3d/N:" + std::to_string(n) + "/threads:all";
}

std::string LoadName(int n) {
    return "LoadAndFirstView/fast/N:" + std::to_string(n) + "/threads:all";
}

// The base name: BatchTurntableBench appends /wall, /system-share and /render to it for its three
// keys in g_figures.
std::string BatchName(int n, int frames) {
    return "Turntable/orvane-render/png:" + std::to_string(frames) + "/N:" + std::to_string(n);
}

// Works on a copy, since sorting reorders it. {4, 1, 3} gives 3 and {4, 1, 3, 2} gives 0.5 x (2 +
// 3) = 2.5. No values give 0, the same 0 that Figure returns for a missing name.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? values[half] : 0.5 * (values[half - 1] + values[half]);
}

// Real time is used because the CPU time of the calling thread would miss the work done on other
// threads.
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, int repetitions) {
    return b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(repetitions)
        ->DisplayAggregatesOnly(true);
}

// a = b + s c over the pool's threads, each on the same fixed share every time (the
// pages first touched by the thread that later streams them).
void TriadBench(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    WorkerPool pool;
    pool.SetThreadCount(threads);
    // new float[] leaves the values uninitialised, so the filling pass below is the first to write
    // to the arrays, share by share.
    std::unique_ptr<float[]> a(new float[kTriadFloats]);
    std::unique_ptr<float[]> b(new float[kTriadFloats]);
    std::unique_ptr<float[]> c(new float[kTriadFloats]);
    const auto shares = static_cast<std::size_t>(pool.ThreadCount());
    const std::size_t share = kTriadFloats / shares;
    auto each = [&](auto&& body) {
        pool.ForEach(shares, [&](std::size_t item, int) {
            // The last share takes the remainder: 2^25 floats over 12 shares are 2796202 each, and
            // the last one runs 8 further, to the end of the arrays.
            const std::size_t first = item * share;
            const std::size_t last = item + 1 == shares ? kTriadFloats : first + share;
            body(first, last);
        });
    };
    each([&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            a[k] = 0.0f;
            b[k] = 1.0f;
            c[k] = 2.0f;
        }
    });
    const float s = 0.5f;
    for (auto _ : state) {
        each([&](std::size_t first, std::size_t last) {
            // __restrict promises that the three arrays do not overlap, so the compiler can
            // vectorise the loop without checking for it at run time.
            float* __restrict out = a.get();
            const float* __restrict x = b.get();
            const float* __restrict y = c.get();
            for (std::size_t k = first; k < last; ++k) {
                out[k] = x[k] + s * y[k];
            }
        });
        // Makes the result count as used, so that the stores cannot be optimised away.
        benchmark::DoNotOptimize(a.get());
    }
}

// FFTW's backward complex-to-real n x n transform, out of place as the views' is.
void C2rBench(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    // The transform of a real image is Hermitian, so n / 2 + 1 columns describe it: n = 512 needs
    // 512 x 257 = 131584 cells.
    const auto half = static_cast<std::size_t>(n) * static_cast<std::size_t>(n / 2 + 1);
    // fftwf_malloc aligns the arrays for SIMD, and its memory must go back through fftwf_free.
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(half * sizeof(fftwf_complex)));
    auto* out = static_cast<float*>(fftwf_malloc(static_cast<std::size_t>(n) * n * sizeof(float)));
    // The thread count is planner state of the whole process and applies to the plans made after
    // it, so it goes back to 1 as soon as this plan exists.
    fftwf_plan_with_nthreads(static_cast<int>(state.range(1)));
    // FFTW_MEASURE runs trial transforms that overwrite both arrays. The input is therefore built
    // in an array of its own, and planning stays ahead of the timed loop.
    fftwf_plan plan = fftwf_plan_dft_c2r_2d(n, n, in, out, FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    std::vector<fftwf_complex> input(half);
    for (std::size_t k = 0; k < half; ++k) {
        input[k][0] = static_cast<float>(k % 7) - 3.0f;
        input[k][1] = static_cast<float>(k % 5) - 2.0f;
    }
    for (auto _ : state) {
        // FFTW's multi-dimensional complex-to-real transform destroys its input, so each iteration
        // needs a fresh copy, made while the clock is stopped.
        state.PauseTiming();
        std::memcpy(in, input.data(), half * sizeof(fftwf_complex));
        state.ResumeTiming();
        fftwf_execute(plan);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}

// FFTW's forward real-to-complex n^3 transform in place, on all threads.
void R2cBench(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    // In place, each real row must have room for its complex output, 2 (n / 2 + 1) floats: 258
    // instead of 256 for n = 256.
    const auto padded = static_cast<std::size_t>(n) * static_cast<std::size_t>(n) *
                        static_cast<std::size_t>(2 * (n / 2 + 1));
    auto* cube = static_cast<float*>(fftwf_malloc(padded * sizeof(float)));
    fftwf_plan_with_nthreads(static_cast<int>(state.range(1)));
    fftwf_plan plan =
        fftwf_plan_dft_r2c_3d(n, n, n, cube, reinterpret_cast<fftwf_complex*>(cube), FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    for (auto _ : state) {
        // Planning and then each transform overwrite the cube, so it is filled again every time,
        // off the clock. The loop also writes the padding, which the transform does not read as
        // input.
        state.PauseTiming();
        for (std::size_t k = 0; k < padded; ++k) {
            cube[k] = static_cast<float>(k % 11);
        }
        state.ResumeTiming();
        fftwf_execute(plan);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(cube);
}

// Shared setup of the in-process renderer benchmarks: threads, wisdom path and mode are set before
// the volume of edge n is loaded. Callers do this ahead of their timed loop.
std::unique_ptr<CSpectrumRenderer> Loaded(RenderMode mode, int n, int threads) {
    auto renderer = std::make_unique<CSpectrumRenderer>();
    renderer->SetThreadCount(threads);
    renderer->SetWisdomPath(g_volumes->WisdomPath());
    renderer->SetRenderMode(mode);
    renderer->LoadVolume(g_volumes->Volume(n));
    return renderer;
}

// 36 views 10 degrees apart about y after the first image (which chooses the exposure);
// the figure is the median frame.
void TurntableBench(benchmark::State& state, RenderMode mode, int n, int threads) {
    auto renderer = Loaded(mode, n, threads);
    renderer->ResetView();
    renderer->ChooseExposureAgain();
    // This image is not added to frames, so the cost of choosing the exposure stays out of the
    // median.
    renderer->RenderSlice();
    std::vector<double> frames;
    for (auto _ : state) {
        for (int frame = 0; frame < kTurntableFrames; ++frame) {
            // Each frame starts from the reset view, so its angle is absolute and rounding does
            // not build up: frame 9 is 360 x 9 / 36 = 90 degrees.
            renderer->ResetView();
            renderer->RotateY(360.0f * static_cast<float>(frame) / kTurntableFrames);
            renderer->RenderSlice();
            frames.push_back(renderer->LastRenderMilliseconds());
        }
    }
    // The library's own time covers the whole turn of 36 frames, so the median of one frame
    // reaches the summary through g_figures instead.
    g_figures[TurntableName(mode, n, threads)] = Median(frames);
}

// File Open as the program does it after choosing a file: the load and the first image.
void LoadAndFirstViewBench(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    // Loads the volume once before the loop, so the timed loads are not the first in this process.
    auto renderer = Loaded(RenderMode::Fast, n, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        renderer->ReleaseSpectrum();
        renderer->ResetView();
        renderer->ChooseExposureAgain();
        renderer->LoadVolume(g_volumes->Volume(n));
        renderer->RenderSlice();
        benchmark::DoNotOptimize(renderer->m_image.get());
    }
}

// Scratch folder beside the wisdom file, for the images, the JSON and the tool's settings.
std::filesystem::path Folder() {
    return g_volumes->WisdomPath().parent_path() / "floor";
}

// Runs of one orvane-render turntable of `frames` PNG frames; records the median wall
// time and system CPU share of the runs, and the median render of the last.
void BatchTurntableBench(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const auto frames = static_cast<int>(state.range(1));
    const std::string name = BatchName(n, frames);
    // Creates the floor folder on the way to settings; folders that exist already are no error.
    std::filesystem::create_directories(Folder() / "settings");
    const std::string volume = g_volumes->Volume(n).string();
    // Plans learnt and the volume in the page cache before anything is timed.
    if (!RunRenderTool({volume, "-o", (Folder() / "warm.png").string()}, Folder() / "warm.out",
                       Folder() / "settings")) {
        state.SkipWithError("orvane-render failed");
        return;
    }
    const std::filesystem::path json = Folder() / "turn.json";
    std::vector<double> walls;
    std::vector<double> systemShares;
    for (auto _ : state) {
        struct rusage usage {};
        // Timed by hand because the library reports the mean over iterations, while the summary
        // needs a median. The span covers the whole child process, its start-up and load included.
        const auto start = std::chrono::steady_clock::now();
        if (!RunRenderTool({volume, "-o", (Folder() / "turn.png").string(), "--turntable",
                            std::to_string(frames), "--json", "--quiet"},
                           json, Folder() / "settings", &usage)) {
            // Returning here records nothing in g_figures, so the summary reads 0 for this run's
            // figures.
            state.SkipWithError("orvane-render --turntable failed");
            return;
        }
        walls.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
        };
        const double system = seconds(usage.ru_stime);
        const double user = seconds(usage.ru_utime);
        // 2.0 s of user and 0.5 s of system time give 100 x 0.5 / 2.5 = 20 per cent. The test
        // avoids a division by zero when no CPU time was counted.
        systemShares.push_back(user + system > 0.0 ? 100.0 * system / (user + system) : 0.0);
    }
    g_figures[name + "/wall"] = Median(walls);
    g_figures[name + "/system-share"] = Median(systemShares);
    g_figures[name + "/render"] = Median(JsonFieldValues(json, "render_ms"));
}

// Looks the name up without inserting it; 0 stands for a figure that no run recorded.
double Figure(const std::string& name) {
    const auto found = g_figures.find(name);
    return found == g_figures.end() ? 0.0 : found->second;
}

} // namespace

void RegisterFloorBenchmarks(BenchVolumes& volumes, int allThreads) {
    g_volumes = &volumes;
    const std::vector<int> threadCounts = {1, allThreads};
    for (const int threads : threadCounts) {
        Timed(benchmark::RegisterBenchmark(TriadName(threads).c_str(), TriadBench)->Args({threads}),
              5);
    }
    for (const int n : {256, 512}) {
        for (const int threads : threadCounts) {
            Timed(benchmark::RegisterBenchmark(C2rName(n, threads).c_str(), C2rBench)
                      ->Args({n, threads}),
                  5);
            for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
                // The body takes its own median over 36 frames, so one iteration and one
                // repetition are enough; a second repetition would overwrite the figure under the
                // same name.
                Timed(benchmark::RegisterBenchmark(TurntableName(mode, n, threads).c_str(),
                                                   [mode, n, threads](benchmark::State& state) {
                                                       // mode, n and threads are captured by value, since
                                                       // the loop variables are gone when the body runs.
                                                       TurntableBench(state, mode, n, threads);
                                                   })
                          ->Iterations(1),
                      1);
            }
        }
        Timed(benchmark::RegisterBenchmark(R2cName(n).c_str(), R2cBench)
                  ->Args({n, allThreads})
                  ->Iterations(1),
              3);
        Timed(benchmark::RegisterBenchmark(LoadName(n).c_str(), LoadAndFirstViewBench)
                  ->Args({n, allThreads})
                  ->Iterations(1),
              3);
    }
    // Two threads are measured for this one view only, to feed the speed-up line of the summary.
    Timed(benchmark::RegisterBenchmark(
              TurntableName(RenderMode::Fast, 512, 2).c_str(),
              [](benchmark::State& state) { TurntableBench(state, RenderMode::Fast, 512, 2); })
              ->Iterations(1),
          1);
    for (const int n : {256, 512}) {
        for (const int frames : {kTurntableFrames, 2 * kTurntableFrames, kLongTurntableFrames}) {
            // Does not go through Timed: the runs are iterations of a single call, so that the
            // body can collect them and take medians.
            benchmark::RegisterBenchmark(BatchName(n, frames).c_str(), BatchTurntableBench)
                ->Args({n, frames})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(kBatchRuns);
        }
    }
}

void PrintFloorSummary(const std::function<double(const std::string&)>& median, int allThreads) {
    std::printf("\nAgainst the machine's floor (this run, %d threads = all; views are medians of "
                "a %d-frame turntable):\n",
                allThreads, kTurntableFrames);
    for (const int threads : {1, allThreads}) {
        const double triadMs = median(TriadName(threads));
        // The triad reads two arrays and writes one, 3 x 4 x 2^25 = 402653184 bytes. A median of
        // 20 ms gives about 20.1 million bytes per millisecond, printed below as 20.13 GB/s.
        const double bytesPerMs =
            triadMs > 0.0 ? 3.0 * sizeof(float) * kTriadFloats / triadMs : 0.0;
        std::printf("  %-68s %8.2f GB/s\n", ("triad bandwidth, " + Threads(threads)).c_str(),
                    bytesPerMs * 1e-6);
        for (const int n : {256, 512}) {
            const int halfColumns = (n / 2) + 1;
            const double samples = static_cast<double>(halfColumns) * n;
            const double c2r = median(C2rName(n, threads));
            for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
                const double taps = mode == RenderMode::Fast ? kFastSampleTaps : kQualitySampleTaps;
                // For N = 512 in the fast mode, 131584 samples x 8 taps x 8 bytes are 8.4 MB, or
                // 0.42 ms at 20 GB/s, on top of the FFT's time; the quality mode gathers eight
                // times as much, 3.4 ms. The floor is 0 when either measurement is missing.
                const double floor = c2r > 0.0 && bytesPerMs > 0.0
                                         ? c2r + samples * taps * kTapBytes / bytesPerMs
                                         : 0.0;
                const double view = Figure(TurntableName(mode, n, threads));
                const std::string label = std::string(ModeName(mode)) +
                                          " view / its floor, N=" + std::to_string(n) + ", " +
                                          Threads(threads);
                // Only N = 512 is held to a target; N = 256 is printed for the record.
                const bool goal = n == 512;
                const char* target = !goal ? "(record)"
                                     : mode == RenderMode::Fast
                                         ? (threads == 1 ? "<= 3" : "<= 1.5")
                                         : (threads == 1 ? "<= 2.5" : "<= 1.5");
                PrintRatio(label.c_str(), view, floor, target);
                std::printf(
                    "  %-68s %8.3f ms (floor %.3f ms)\n",
                    ("  " + label.substr(0, label.find(" /")) + " view, median frame").c_str(),
                    view, floor);
            }
        }
    }
    for (const int n : {256, 512}) {
        PrintRatio(
            ("load and first view / 3-D r2c FFT, N=" + std::to_string(n) + ", all threads").c_str(),
            median(LoadName(n)), median(R2cName(n)), n == 512 ? "<= 2.5" : "(record)");
        std::printf("  %-68s %8.3f ms (r2c %.3f ms)\n", "  load and first view",
                    median(LoadName(n)), median(R2cName(n)));
    }
    // The one-thread time goes first, so the figure is a speed-up: 40 ms against 21 ms is 1.90.
    PrintRatio("fast view, two threads / one thread, N=512 (speed-up)",
               Figure(TurntableName(RenderMode::Fast, 512, 1)),
               Figure(TurntableName(RenderMode::Fast, 512, 2)), ">= 1.8");
    for (const int n : {256, 512}) {
        const double shorter = Figure(BatchName(n, kTurntableFrames) + "/wall");
        const double longer = Figure(BatchName(n, kLongTurntableFrames) + "/wall");
        // The difference cancels what both runs pay once, such as start-up and load: 1000 ms for
        // 36 frames and 4240 ms for 360 give 3240 / 324 = 10 ms per frame. It stays 0 if a run is
        // missing or the longer one was not slower.
        const double perFrame = shorter > 0.0 && longer > shorter
                                    ? (longer - shorter) / (kLongTurntableFrames - kTurntableFrames)
                                    : 0.0;
        const double render = Figure(BatchName(n, kLongTurntableFrames) + "/render");
        PrintRatio(("orvane-render PNG turntable: wall per further frame / its render, N=" +
                    std::to_string(n))
                       .c_str(),
                   perFrame, render, n == 512 ? "<= 1.3" : "(record)");
        std::printf("  %-68s %8.3f ms (render %.3f ms)\n", "  wall per further frame", perFrame,
                    render);
        // The 72-frame run serves this line alone; its wall and render figures are not read here.
        const double system = Figure(BatchName(n, 2 * kTurntableFrames) + "/system-share");
        std::printf(
            "  %-68s %8.1f %%   target <= 20\n",
            ("system CPU of the 72-frame run / all its CPU, N=" + std::to_string(n)).c_str(),
            system);
    }
}
