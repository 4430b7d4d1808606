#pragma once

#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <benchmark/benchmark.h>

#include <filesystem>

// Opening `path` as File Open does, on state.range(0) threads; the plans are learnt
// before the timing.
inline void OpenBench(benchmark::State& state, const std::filesystem::path& path) {
    CSpectrumRenderer renderer;
    renderer.ApplySettings(
        RendererSettings{.mode = RenderMode::Fast, .threads = static_cast<int>(state.range(0))});
    renderer.OpenVolume(*OpenVolumeSource(path));
    for (auto _ : state) {
        renderer.OpenVolume(*OpenVolumeSource(path));
    }
}
