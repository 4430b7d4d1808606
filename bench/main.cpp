// orvane-bench: the renderer's load and view times beside their peers, measured in one
// run, and the ratios between them. Figures only; nothing here asserts.
//
// Peers: the single-threaded view written plainly (estimated plans, the documented
// loop order), which shows what the parallel view gains; a spatial ray-sum projector
// on all threads; fully measured FFTW plans of the same transforms; and the
// spectrum's own size for the load's peak memory.

#include "bench/BatchRuns.h"
#include "bench/BenchVolumes.h"
#include "bench/GeometryBench.h"
#include "bench/DicomBench.h"
#include "bench/ImportBench.h"
#include "bench/PeakMemory.h"
#include "bench/PrintRatio.h"
#include "bench/QualityBench.h"
#if defined(ORVANE_VIEWER_BENCH)
#include "bench/ViewerExit.h"
#endif
#include "tests/support/RaySum.h"
#include "bench/ReferenceRender.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SliceTransform.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeTransform.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The benchmark functions registered by plain pointer receive only a State, so they reach the
// volumes through this global. main sets it before anything is registered.
BenchVolumes* g_volumes = nullptr;
// The count behind every "threads:all" name, taken in main from a renderer with default settings.
int g_allThreads = 1;

// Medians in milliseconds, by benchmark name, collected as the runs are reported.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Called by the library as results come in. It keeps one figure for each benchmark and passes
    // the runs on, so the usual console table still appears.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A benchmark with one repetition has no median aggregate, so its only run stands in
            // for it; LoadVolume/N:512/first-run is such a case. With more repetitions, only the
            // aggregate named "median" is kept, not the mean or the deviation.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (single || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) {
                // The adjusted time is per iteration in the run's own unit. A run of 12.5 ms is
                // divided by 1000 to give 0.0125 s, and the next line stores 12.5.
                const double seconds =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                // function_name is the name as registered, without the arguments, iteration and
                // repetition suffixes the console shows. The arguments are therefore not part of
                // the key, and two cases registered under one name would overwrite each other;
                // names must carry the size and thread count themselves.
                m_medians[run.run_name.function_name] = seconds * 1e3;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a name that was not run, for instance one excluded by a filter. PrintRatio
    // takes 0 as not measured.
    double Median(const std::string& name) const {
        const auto found = m_medians.find(name);
        return found == m_medians.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_medians;
};

// Keeps the machine's thread count out of the name, so that PrintSummary can look figures up by
// fixed strings: 8 and 64 threads both give "threads:all".
std::string ThreadsName(int threads) {
    return threads == 1 ? "threads:1" : "threads:all";
}

// A renderer holding the phantom of edge n, with wisdom already learnt.
std::unique_ptr<CSpectrumRenderer> LoadedRenderer(int n, int threads) {
    // Settings and wisdom path are in place before the load, so the load runs with the requested
    // thread count and the benchmark's own wisdom file.
    auto renderer = std::make_unique<CSpectrumRenderer>();
    renderer->ApplySettings(RendererSettings{.mode = RenderMode::Fast, .threads = threads});
    renderer->SetWisdomPath(g_volumes->WisdomPath());
    renderer->LoadVolume(g_volumes->Volume(n));
    return renderer;
}

// The reset comes first so that the turns do not add to an earlier view. The order of the two
// turns is part of the view: rotations about different axes do not commute.
void SetView(CSpectrumRenderer& renderer, bool oblique) {
    renderer.ResetView();
    if (oblique) {
        renderer.RotateY(30.0f);
        renderer.RotateX(20.0f);
    }
}

// The seed is fixed, so our transform and FFTW's get the same values for the same count, in every
// repetition.
void FillRandom(Complex* data, std::size_t count) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = Complex{value(random), value(random)};
    }
}

// Arguments: the edge, then the thread count. The first load, in LoadedRenderer, is not timed.
void LoadVolumeBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    auto renderer = LoadedRenderer(n, threads);
    for (auto _ : state) {
        // The release counts towards the figure, because it stands inside the timed loop.
        renderer->ReleaseSpectrum();
        renderer->LoadVolume(g_volumes->Volume(n));
    }
}

// The first load on a machine: nothing remembered, every plan measured.
void FirstLoadBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Asked for once before the loop, so that any work needed to provide the file for the first
    // time is not timed.
    g_volumes->Volume(n);
    for (auto _ : state) {
        // Drops the wisdom held in this process. The renderer below is given no wisdom path,
        // unlike those from LoadedRenderer, and its construction and destruction are timed with
        // the load.
        fftwf_forget_wisdom();
        CSpectrumRenderer renderer;
        renderer.LoadVolume(g_volumes->Volume(n));
    }
}

// Arguments: the edge, the thread count, and non-zero for the oblique view.
void RenderSliceBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    const bool oblique = state.range(2) != 0;
    auto renderer = LoadedRenderer(n, threads);
    SetView(*renderer, oblique);
    renderer->ChooseExposureAgain();
    // The first render after the view and exposure change is left out of the timing, so the loop
    // repeats one settled view.
    renderer->RenderSlice();
    for (auto _ : state) {
        renderer->RenderSlice();
        benchmark::DoNotOptimize(renderer->m_image.get());
    }
}

// One oblique view under each contrast: 0 the exposure rule (the plain RenderSlice
// figure), 1 a display window, 2 a window inverted, 3 Adjust on Every View.
constexpr const char* kContrastNames[] = {"exposure", "window", "window-inverted", "adjusting"};

// Arguments: the edge, the contrast as an index into kContrastNames, then the thread count. The
// order differs from RenderSliceBench, where the thread count is second.
void ContrastRenderBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto mode = state.range(1);
    auto renderer = LoadedRenderer(n, static_cast<int>(state.range(2)));
    SetView(*renderer, true);
    renderer->ChooseExposureAgain();
    renderer->RenderSlice();
    // The window is taken from the image just rendered, so this has to follow RenderSlice. Modes 0
    // and 3 start without one.
    if (mode == 1 || mode == 2) {
        renderer->AutoContrast();
    }
    renderer->SetInvert(mode == 2);
    // Both switches are set for every mode, and each is on for one mode only: inversion for 2,
    // adjusting for 3.
    renderer->SetAdjustOnEveryView(mode == 3);
    for (auto _ : state) {
        renderer->RenderSlice();
        benchmark::DoNotOptimize(renderer->m_image.get());
    }
}

// Auto Contrast on the image on screen: the percentile rule and one conversion.
void AutoContrastBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto renderer = LoadedRenderer(n, g_allThreads);
    SetView(*renderer, true);
    renderer->ChooseExposureAgain();
    renderer->RenderSlice();
    for (auto _ : state) {
        // No render in the loop: the contrast is worked out again and again from the same image,
        // which leaves the sampling and the transform out of the figure.
        renderer->AutoContrast();
        benchmark::DoNotOptimize(renderer->m_image.get());
    }
}

void ReferenceRenderBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool oblique = state.range(2) != 0;
    // Always one thread; the second argument, registered as 1, is not read here.
    auto renderer = LoadedRenderer(n, 1);
    SetView(*renderer, oblique);
    ReferenceRender reference(*renderer);
    // Zero asks the first Render to choose the exposure. When it picks a non-zero shift, the timed
    // renders reuse it and skip the search for the brightest sample.
    std::int32_t exposure = 0;
    reference.Render(exposure);
    for (auto _ : state) {
        reference.Render(exposure);
        benchmark::DoNotOptimize(reference.Image());
    }
}

void RaySumBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RaySum projector(g_volumes->Voxels(n), n);
    WorkerPool pool;
    pool.SetThreadCount(g_allThreads);
    // This renderer never loads a volume. It serves only to give the same view frame as the
    // RenderSlice figures, so that both project along the same direction.
    CSpectrumRenderer frame;
    SetView(frame, state.range(2) != 0);
    // Gives the direction between two points with length 1. From (0,0,0) to (0,3,4) the length is
    // 5 and the result (0, 0.6, 0.8).
    auto unit = [](const Vec3& from, const Vec3& to) {
        Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return Vec3{d.x / length, d.y / length, d.z / length};
    };
    const Vec3 u = unit(frame.m_eye, frame.m_xEnd);
    const Vec3 v = unit(frame.m_eye, frame.m_yEnd);
    // Kept outside the loop so that the projector can reuse its storage from one iteration to the
    // next.
    std::vector<float> out;
    for (auto _ : state) {
        projector.Project(u, v, pool, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// Our 3-D transform on a full random cube (no plane is skipped), unscaled.
void OurVolumeTransformBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Widened before multiplying: an edge of 2048 would give 8,589,934,592 cells, more than an int
    // holds.
    const auto cells = static_cast<std::size_t>(n) * n * n;
    WorkerPool pool;
    pool.SetThreadCount(static_cast<int>(state.range(1)));
    VolumeTransform transform;
    // Planned before the cube is filled and outside the loop, so neither the measuring of plans
    // nor its effect on memory reaches the figure.
    transform.Plan(n, PlanRigour::Measure);
    AlignedArray<Complex> input;
    AlignedArray<Complex> cube;
    input.Allocate(cells);
    cube.Allocate(cells);
    FillRandom(input.get(), cells);
    for (auto _ : state) {
        state.PauseTiming();
        // The transform works in place and unscaled, so every iteration needs fresh input. At
        // N=256 each pass multiplies the root mean square by the root of 16,777,216, which is
        // 4096; fed with its own output, the cube would overflow float at about the eleventh pass.
        std::memcpy(static_cast<void*>(cube.get()), input.get(), cells * sizeof(Complex));
        state.ResumeTiming();
        transform.Execute(cube.get(), 0, n, pool, 1.0f, false);
    }
}

// The same transform by one FFTW plan, measured in full (planning is not timed).
void FftwVolumeTransformBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto cells = static_cast<std::size_t>(n) * n * n;
    // fftwf_malloc gives the alignment FFTW's vector code wants. The input vector is only copied
    // from, so it needs none.
    auto* cube = static_cast<fftwf_complex*>(fftwf_malloc(cells * sizeof(fftwf_complex)));
    std::vector<Complex> input(cells);
    FillRandom(input.data(), cells);
    // Applies to plans made from here on, and needs the fftwf_init_threads call in main. It is set
    // back to 1 after planning so that later plans are not threaded by accident.
    fftwf_plan_with_nthreads(static_cast<int>(state.range(1)));
    // FFTW_MEASURE overwrites the array while it plans, so the data must be copied in afterwards,
    // as the loop does.
    fftwf_plan plan = fftwf_plan_dft_3d(n, n, n, cube, cube, FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    for (auto _ : state) {
        state.PauseTiming();
        // Copies Complex values over fftwf_complex ones, which relies on both being a pair of
        // floats, real part first.
        std::memcpy(cube, input.data(), cells * sizeof(Complex));
        state.ResumeTiming();
        fftwf_execute(plan);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(cube);
}

void OurSliceTransformBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto cells = static_cast<std::size_t>(n) * n;
    WorkerPool pool;
    pool.SetThreadCount(static_cast<int>(state.range(1)));
    AlignedArray<Complex> slice;
    slice.Allocate(cells);
    SliceTransform transform;
    FftPlan rows;
    // Plan also fills `rows`, which Execute needs, so the two have to be passed on together.
    transform.Plan(n, n, slice.get(), PlanRigour::Measure, rows);
    std::vector<Complex> input(cells);
    FillRandom(input.data(), cells);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(static_cast<void*>(slice.get()), input.data(), cells * sizeof(Complex));
        state.ResumeTiming();
        transform.Execute(slice.get(), rows, pool, false);
    }
}

void FftwSliceTransformBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto cells = static_cast<std::size_t>(n) * n;
    auto* slice = static_cast<fftwf_complex*>(fftwf_malloc(cells * sizeof(fftwf_complex)));
    std::vector<Complex> input(cells);
    FillRandom(input.data(), cells);
    fftwf_plan_with_nthreads(static_cast<int>(state.range(1)));
    // Backward, because a slice goes from the spectrum to the image; the volume plan above goes
    // forward.
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, slice, slice, FFTW_BACKWARD, FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(slice, input.data(), cells * sizeof(Complex));
        state.ResumeTiming();
        fftwf_execute(plan);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(slice);
}

constexpr int kRepetitions = 5;

// Wall-clock time is used because the work is spread over threads. With DisplayAggregatesOnly,
// MedianReporter is handed the aggregates alone, except when a single repetition produces none.
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, int repetitions) {
    return b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(repetitions)
        ->DisplayAggregatesOnly(true);
}

// Registers the cases without running them. PrintSummary finds the figures by spelling the same
// names again, so a name changed here must be changed there too, or its line falls back to "(not
// measured)" or 0.
void Register() {
    const int all = g_allThreads;
    for (int n : {128, 256, 512}) {
        Timed(benchmark::RegisterBenchmark(
                  ("LoadVolume/N:" + std::to_string(n) + "/threads:all").c_str(), LoadVolumeBench)
                  ->Args({n, all})
                  ->Iterations(n == 512 ? 1 : 3),
              n == 512 ? 3 : kRepetitions);
    }
    // One iteration and one repetition, since this case plans everything afresh. MedianReporter
    // keeps the single run as its median.
    Timed(benchmark::RegisterBenchmark("LoadVolume/N:512/first-run", FirstLoadBench)
              ->Args({512})
              ->Iterations(1),
          1);
    for (int n : {128, 256, 512}) {
        for (int oblique : {0, 1}) {
            const std::string view = oblique != 0 ? "oblique" : "default";
            for (int threads : {1, all}) {
                Timed(benchmark::RegisterBenchmark(("RenderSlice/" + view + "/N:" +
                                                    std::to_string(n) + "/" + ThreadsName(threads))
                                                       .c_str(),
                                                   RenderSliceBench)
                          ->Args({n, threads, oblique}),
                      kRepetitions);
            }
            Timed(
                benchmark::RegisterBenchmark(
                    ("ReferenceRender/" + view + "/N:" + std::to_string(n) + "/threads:1").c_str(),
                    ReferenceRenderBench)
                    ->Args({n, 1, oblique}),
                kRepetitions);
        }
    }
    for (int n : {256, 512}) {
        // One thread as well: a busy machine disturbs it far less, so a few per cent
        // of conversion cost show there.
        for (int threads : {1, all}) {
            // The bound is the length of kContrastNames; the index picks both the name and the
            // behaviour in ContrastRenderBench.
            for (int mode = 0; mode < 4; ++mode) {
                Timed(benchmark::RegisterBenchmark(
                          ("Contrast/" + std::string(kContrastNames[mode]) +
                           "/N:" + std::to_string(n) + "/" + ThreadsName(threads))
                              .c_str(),
                          ContrastRenderBench)
                          ->Args({n, mode, threads}),
                      kRepetitions);
            }
        }
        Timed(
            benchmark::RegisterBenchmark(
                ("AutoContrast/N:" + std::to_string(n) + "/threads:all").c_str(), AutoContrastBench)
                ->Args({n}),
            kRepetitions);
    }
    RegisterGeometryBenchmarks(*g_volumes, all, kRepetitions);
    // The arguments follow the layout of RenderSliceBench, with the final 1 for the oblique view.
    // The projector takes its thread count from g_allThreads, not from the second one.
    for (int n : {128, 256}) {
        Timed(benchmark::RegisterBenchmark(
                  ("RaySum/oblique/N:" + std::to_string(n) + "/threads:all").c_str(), RaySumBench)
                  ->Args({n, all, 1}),
              kRepetitions);
    }
    for (int threads : {1, all}) {
        Timed(benchmark::RegisterBenchmark(
                  ("VolumeTransform/ours/N:256/" + ThreadsName(threads)).c_str(),
                  OurVolumeTransformBench)
                  ->Args({256, threads}),
              kRepetitions);
    }
    Timed(benchmark::RegisterBenchmark("VolumeTransform/fftw-measured/N:256/threads:all",
                                       FftwVolumeTransformBench)
              ->Args({256, all}),
          kRepetitions);
    for (int threads : {1, all}) {
        Timed(benchmark::RegisterBenchmark(
                  ("SliceTransform/ours/N:512/" + ThreadsName(threads)).c_str(),
                  OurSliceTransformBench)
                  ->Args({512, threads}),
              kRepetitions);
        Timed(benchmark::RegisterBenchmark(
                  ("SliceTransform/fftw-measured/N:512/" + ThreadsName(threads)).c_str(),
                  FftwSliceTransformBench)
                  ->Args({512, threads}),
              kRepetitions);
    }
    RegisterBatchBenchmarks(*g_volumes);
}

// Reads the medians after the run. `peakBytes` is measured separately and is -1 when the child
// failed.
void PrintSummary(const MedianReporter& r, std::int64_t peakBytes) {
    auto m = [&r](const std::string& name) { return r.Median(name); };
    std::printf("\nRatios of medians (this run, %d threads = all):\n", g_allThreads);
    // Here the peer is the numerator, so larger is better; in the transform ratios below ours is
    // the numerator, and smaller is better.
    PrintRatio("ray-sum / ours, oblique view, N=256, all threads",
               m("RaySum/oblique/N:256/threads:all"), m("RenderSlice/oblique/N:256/threads:all"),
               ">= 50");
    PrintRatio("one-thread first renderer / ours all threads, oblique, N=512",
               m("ReferenceRender/oblique/N:512/threads:1"),
               m("RenderSlice/oblique/N:512/threads:all"), ">= 0.6 x cores");
    PrintRatio("  same, N=256", m("ReferenceRender/oblique/N:256/threads:1"),
               m("RenderSlice/oblique/N:256/threads:all"), "(record)");
    PrintRatio("one-thread first renderer / ours one thread, oblique, N=512",
               m("ReferenceRender/oblique/N:512/threads:1"),
               m("RenderSlice/oblique/N:512/threads:1"), "(record)");
    PrintRatio("our 3-D transform / fully measured FFTW plan, N=256, all threads",
               m("VolumeTransform/ours/N:256/threads:all"),
               m("VolumeTransform/fftw-measured/N:256/threads:all"), "<= 1.5");
    // Compares our threaded transform with FFTW on a single thread; the two lines after it compare
    // equal thread counts.
    PrintRatio("our 2-D slice transform all threads / measured FFTW plan 1 thread, N=512",
               m("SliceTransform/ours/N:512/threads:all"),
               m("SliceTransform/fftw-measured/N:512/threads:1"), "<= 1.2");
    PrintRatio("our 2-D slice transform / measured FFTW plan, both 1 thread, N=512",
               m("SliceTransform/ours/N:512/threads:1"),
               m("SliceTransform/fftw-measured/N:512/threads:1"), "(record)");
    PrintRatio("our 2-D slice transform / measured FFTW plan, both all threads, N=512",
               m("SliceTransform/ours/N:512/threads:all"),
               m("SliceTransform/fftw-measured/N:512/threads:all"), "(record)");
    // The spectrum's size is 512 x 512 x 512 cells of 8 bytes, which is 2^27 x 2^3 = 2^30 bytes.
    // The zeros in the other branch make PrintRatio say that nothing was measured.
    if (peakBytes > 0) {
        PrintRatio("peak memory of a 512^3 load / the spectrum's 1 GiB",
                   static_cast<double>(peakBytes), static_cast<double>(std::int64_t{1} << 30),
                   "<= 1.1");
    } else {
        PrintRatio("peak memory of a 512^3 load / the spectrum's 1 GiB", 0, 0, "<= 1.1");
    }
    std::printf("\nOne oblique view under each contrast (medians, ms; ratio to the exposure "
                "rule, which is the plain RenderSlice):\n");
    std::printf("  %-20s", "N, threads");
    for (const char* name : kContrastNames) {
        std::printf(" %22s", name);
    }
    std::printf(" %20s\n", "Auto Contrast alone");
    for (int n : {256, 512}) {
        for (const char* threads : {"threads:1", "threads:all"}) {
            const std::string size = "/N:" + std::to_string(n) + "/" + threads;
            // The base of the row's ratios, which is why the exposure column shows 1.000 x. If it
            // was not run, the ratios are printed as 0.000 instead of dividing by zero.
            const double plain = m(std::string("Contrast/exposure") + size);
            std::printf("  %-20s", (std::to_string(n) + ", " + threads).c_str());
            for (const char* name : kContrastNames) {
                const double time = m(std::string("Contrast/") + name + size);
                std::printf(" %10.3f (%5.3f x)", time, plain > 0.0 ? time / plain : 0.0);
            }
            // Auto Contrast is registered on all threads only, so its column stays blank in the
            // one-thread row.
            const double autoContrast = m("AutoContrast/N:" + std::to_string(n) + "/threads:all");
            std::printf(" %20s\n", std::string(threads) == "threads:all"
                                       ? std::to_string(autoContrast).c_str()
                                       : "");
        }
    }
    std::printf("\nOne oblique view under each volume geometry, all threads (medians, ms; ratio "
                "to the default path, which is RenderSlice's):\n");
    std::printf("  %-6s", "N");
    for (const char* name : kGeometryKinds) {
        std::printf(" %22s", name);
    }
    std::printf("\n");
    for (int n : {256, 512}) {
        const std::string size = "/N:" + std::to_string(n) + "/threads:all";
        const double plain = m(std::string("Geometry/default") + size);
        std::printf("  %-6d", n);
        // These names are put together from kGeometryKinds and must match those that
        // RegisterGeometryBenchmarks registers.
        for (const char* name : kGeometryKinds) {
            const double time = m(std::string("Geometry/") + name + size);
            std::printf(" %10.3f (%5.3f x)", time, plain > 0.0 ? time / plain : 0.0);
        }
        std::printf("\n");
    }
    std::printf("\nFor the record (medians):\n");
    for (const char* name :
         {"RenderSlice/oblique/N:256/threads:all", "RenderSlice/oblique/N:512/threads:all",
          "LoadVolume/N:256/threads:all", "LoadVolume/N:512/threads:all",
          "LoadVolume/N:512/first-run"}) {
        // A benchmark that was not run appears as 0.000 ms here, without a note.
        std::printf("  %-68s %10.3f ms\n", name, m(name));
    }
    if (peakBytes > 0) {
        std::printf("  %-68s %10.1f MiB\n", "peak resident memory of a 512^3 load",
                    static_cast<double>(peakBytes) / (1 << 20));
    }
    PrintBatchSummary(m);
}

} // namespace

// The order matters: the memory figures are taken first, then the cases are registered and run,
// and the summaries come last because the reporter holds no medians before the run.
int main(int argc, char** argv) {
    // Volumes are opened by their path as the programs open them.
    CSpectrumRenderer::SetDefaultSourceOpener(OpenVolumeSource);
    // Declared before the objects that keep references to it, and so destroyed after them;
    // g_volumes and the registered lambdas use it until the run is over.
    BenchVolumes volumes;
    g_volumes = &volumes;
    // Used to learn the default thread count; it loads nothing.
    CSpectrumRenderer probe;
    g_allThreads = probe.ThreadCount();

    // First, while this process is still small: the child's peak is the load's alone.
    const std::int64_t peakBytes =
        PeakMemoryOfLoad(volumes.Volume(512), g_allThreads, volumes.WisdomPath());
    ImportBench import(volumes);
    import.MeasurePeaks(g_allThreads);
    DicomBench dicom(volumes);
    QualityBench quality(volumes);
    // Still before any benchmark runs, so the volumes and buffers of the timed cases cannot add to
    // these peaks.
    quality.MeasurePeaks(g_allThreads);

    // Has to come before the first fftwf_plan_with_nthreads, which the FFTW peers call when they
    // run.
    fftwf_init_threads();
    // Takes the library's own options, such as --benchmark_filter, out of the arguments. A filter
    // limits the timed cases only; the peaks above have been measured by then.
    benchmark::Initialize(&argc, argv);
    Register();
    import.Register(g_allThreads);
    dicom.Register(g_allThreads);
    quality.Register(g_allThreads);
#if defined(ORVANE_VIEWER_BENCH)
    RegisterViewerBenchmarks(volumes);
#endif
    MedianReporter reporter;
    // Runs the cases that pass the filter and reports each through the reporter, which fills its
    // medians on the way.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, peakBytes);
    quality.PrintSummary([&reporter](const std::string& name) { return reporter.Median(name); });
    dicom.PrintSummary([&reporter](const std::string& name) { return reporter.Median(name); });
    import.PrintSummary([&reporter](const std::string& name) { return reporter.Median(name);
});
#if defined(ORVANE_VIEWER_BENCH)
PrintViewerSummary([&reporter](const std::string& name) { return reporter.Median(name); });
#endif
benchmark::Shutdown();
fftwf_cleanup_threads();
return 0;
}
