/*
 * Times the quality mode against the fast mode with the same volumes, views and thread counts.
 * MeasurePeaks forks its children first, Register then hands the timed cases to Google Benchmark,
 * and PrintSummary looks the medians up once the run is over. ViewName and LoadName build the
 * names both for registering and for looking up, which is what ties a figure to its line in the
 * summary.
 */
#include "bench/QualityBench.h"

#include "bench/PeakMemory.h"
#include "bench/PrintRatio.h"
#include "renderer/SpectrumRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const char* ModeName(RenderMode mode) {
    return mode == RenderMode::Quality ? "quality" : "fast";
}

// For example, the fast mode at 512 on all threads gives
// "Quality/view:fast/oblique/N:512/threads:all". The name says "all" rather than a number, so it
// stays the same on machines with different thread counts.
std::string ViewName(RenderMode mode, int n, bool all) {
    return std::string("Quality/view:") + ModeName(mode) + "/oblique/N:" + std::to_string(n) +
           (all ? "/threads:all" : "/threads:1");
}

std::string LoadName(RenderMode mode) {
    return std::string("Quality/load:") + ModeName(mode) + "/N:512/threads:all";
}

// The mode is applied before the load, so the volume is loaded under the mode being measured.
std::unique_ptr<CSpectrumRenderer> Loaded(BenchVolumes& volumes, RenderMode mode, int n,
                                          int threads) {
    auto renderer = std::make_unique<CSpectrumRenderer>();
    renderer->ApplySettings(RendererSettings{.mode = mode, .threads = threads});
    renderer->SetWisdomPath(volumes.WisdomPath());
    renderer->LoadVolume(volumes.Volume(n));
    return renderer;
}

// Real time is the wall clock; the default, the CPU time of the calling thread, would miss work
// done on other threads.
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, int repetitions) {
    return b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(repetitions)
        ->DisplayAggregatesOnly(true);
}

} // namespace

void QualityBench::MeasurePeaks(int threads) {
    // Each call forks its own child, so the quality load does not start from what the fast load
    // left behind. A failed child leaves -1 in its field.
    m_peakFast = PeakMemoryOfLoad(m_volumes.Volume(512), threads, m_volumes.WisdomPath());
    m_peakQuality = PeakMemoryOfQualityLoad(m_volumes.Volume(512), threads, m_volumes.WisdomPath());
}

void QualityBench::Register(int threads) {
    // The lambdas run after Register has returned, so they take this pointer by value; the volumes
    // must outlive the run.
    BenchVolumes* volumes = &m_volumes;
    // The two modes of each case one after the other, so that the ratio compares like
    // with like on a shared machine.
    for (const auto& [n, all] :
         {std::pair{256, true}, std::pair{512, true}, std::pair{512, false}}) {
        for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
            const int count = all ? threads : 1;
            Timed(benchmark::RegisterBenchmark(
                      ViewName(mode, n, all).c_str(),
                      [volumes, mode, n = n, count](benchmark::State& state) {
                          auto renderer = Loaded(*volumes, mode, n, count);
                          renderer->ResetView();
                          renderer->RotateY(30.0f);
                          renderer->RotateX(20.0f);
                          renderer->ChooseExposureAgain();
                          // One untimed render, so that first-time work after the change of view
                          // and exposure stays out of the loop.
                          renderer->RenderSlice();
                          for (auto _ : state) {
                              renderer->RenderSlice();
                              benchmark::DoNotOptimize(renderer->m_image.get());
                          }
                      }),
                  5);
        }
    }
    for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
        Timed(benchmark::RegisterBenchmark(LoadName(mode).c_str(),
                                           [volumes, mode, threads](benchmark::State& state) {
                                               auto renderer = Loaded(*volumes, mode, 512, threads);
                                               for (auto _ : state) {
                                                   // The release is timed together with the load.
                                                   // Loaded has already loaded the same file once,
                                                   // outside the timing.
                                                   renderer->ReleaseSpectrum();
                                                   renderer->LoadVolume(volumes->Volume(512));
                                               }
                                           })
                  ->Iterations(1),
              3);
    }
}

void QualityBench::PrintSummary(const std::function<double(const std::string&)>& median) const {
    std::printf("\nQuality mode against the fast mode (this run):\n");
    // The targets are only printed beside the ratios; a ratio above its target fails nothing.
    PrintRatio("quality / fast view, oblique, N=512, all threads",
               median(ViewName(RenderMode::Quality, 512, true)),
               median(ViewName(RenderMode::Fast, 512, true)), "<= 4");
    PrintRatio("quality / fast view, oblique, N=256, all threads",
               median(ViewName(RenderMode::Quality, 256, true)),
               median(ViewName(RenderMode::Fast, 256, true)), "<= 8");
    PrintRatio("quality / fast view, oblique, N=512, one thread",
               median(ViewName(RenderMode::Quality, 512, false)),
               median(ViewName(RenderMode::Fast, 512, false)), "<= 6");
    PrintRatio("quality / fast load of 512^3 with wisdom, all threads",
               median(LoadName(RenderMode::Quality)), median(LoadName(RenderMode::Fast)), "<= 1.3");
    // A peak of -1 makes PrintRatio write "(not measured)".
    PrintRatio("peak memory of a 512^3 quality load / fast load",
               static_cast<double>(m_peakQuality), static_cast<double>(m_peakFast), "<= 1.05");
    for (const std::string& name :
         {ViewName(RenderMode::Fast, 512, true), ViewName(RenderMode::Quality, 512, true),
          ViewName(RenderMode::Fast, 256, true), ViewName(RenderMode::Quality, 256, true),
          ViewName(RenderMode::Fast, 512, false), ViewName(RenderMode::Quality, 512, false),
          LoadName(RenderMode::Fast), LoadName(RenderMode::Quality)}) {
        // A benchmark left out by a filter has the median 0 and shows here as 0.000 ms.
        std::printf("  %-68s %10.3f ms\n", name.c_str(), median(name));
    }
    if (m_peakFast > 0 && m_peakQuality > 0) {
        std::printf("  %-68s %10.1f MiB\n", "peak resident memory, fast 512^3 load",
                    static_cast<double>(m_peakFast) / (1 << 20));
        std::printf("  %-68s %10.1f MiB\n", "peak resident memory, quality 512^3 load",
                    static_cast<double>(m_peakQuality) / (1 << 20));
    }
}
