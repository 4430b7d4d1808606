/*
 * Measures one oblique view of the same phantom under four volume geometries. SourceFor cuts or
 * relabels the phantom's voxels according to a kind number and wraps them in a PhantomSource,
 * which the renderer loads slice by slice through the CubeSource interface. Each registered body
 * does its loading, turning and first image ahead of the timed loop, so only repeated calls of
 * RenderSlice are measured.
 */
#include "bench/GeometryBench.h"

#include "renderer/CubeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The phantom's voxels (or a part of them) as a CubeSource.
class PhantomSource : public CubeSource {
public:
    // Takes over the voxels, which must hold extent[0] x extent[1] x extent[2] values with x
    // running fastest.
    PhantomSource(std::vector<float> voxels, VolumeShape shape)
        : m_voxels(std::move(voxels)), m_shape(std::move(shape)) {}
    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }
    void ReadSlice(std::int64_t z, float* voxels) override {
        // Slices lie one after another: with 256 x 256 voxels a slice, z = 3 starts at value
        // 196608. z must lie below extent[2], and the caller's buffer must hold a whole slice.
        const auto slice = static_cast<std::size_t>(m_shape.extent[0] * m_shape.extent[1]);
        std::memcpy(voxels, m_voxels.data() + static_cast<std::size_t>(z) * slice,
                    slice * sizeof(float));
    }

private:
    // Only a label to satisfy the interface; ReadSlice takes the voxels from memory.
    std::filesystem::path m_path{"phantom"};
    std::vector<float> m_voxels;
    VolumeShape m_shape;
};

// The n-phantom's voxels for a geometry kind: all of them; every other slice (at twice
// the spacing, the same physical volume); all of them in an oblique orientation; or
// the middle n - 32 of each axis (cube edge n - 32, not a power of two).
std::unique_ptr<PhantomSource> SourceFor(BenchVolumes& volumes, int n, int kind) {
    // kind is an index into kGeometryKinds, so the branches here must keep the order of that
    // array. Kind 0 falls through to the last line.
    std::vector<float> all = volumes.Voxels(n);
    const auto size = static_cast<std::size_t>(n);
    VolumeShape shape;
    shape.extent = {n, n, n};
    if (kind == 1) {
        std::vector<float> half;
        // Keeps slices 0, 2, 4 and so on. For n = 256 that is 128 slices at spacing 2, the same
        // depth of 256 as before. n must be even for n / 2 to match the number of slices copied.
        for (std::size_t z = 0; z < size; z += 2) {
            half.insert(half.end(), all.begin() + static_cast<std::ptrdiff_t>(z * size * size),
                        all.begin() + static_cast<std::ptrdiff_t>((z + 1) * size * size));
        }
        shape.extent[2] = n / 2;
        shape.spacing = {1.0, 1.0, 2.0};
        return std::make_unique<PhantomSource>(std::move(half), shape);
    }
    if (kind == 2) {
        // An axial volume tilted by 30 degrees about the left-right axis.
        shape.orientation = {{{1.0, 0.0, 0.0}, {0.0, 0.8660254, -0.5}, {0.0, 0.5, 0.8660254}}};
        return std::make_unique<PhantomSource>(std::move(all), shape);
    }
    if (kind == 3) {
        // For n = 256 this keeps indices 16 to 239 on each axis, an edge of 224 = 32 x 7. The
        // first row copied starts at (16 x 256 + 16) x 256 + 16 = 1052688.
        const int m = n - 32;
        std::vector<float> middle;
        for (int z = 16; z < 16 + m; ++z) {
            for (int y = 16; y < 16 + m; ++y) {
                const auto row =
                    (static_cast<std::size_t>(z) * size + static_cast<std::size_t>(y)) * size + 16;
                middle.insert(middle.end(), all.begin() + static_cast<std::ptrdiff_t>(row),
                              all.begin() + static_cast<std::ptrdiff_t>(row) + m);
            }
        }
        shape.extent = {m, m, m};
        return std::make_unique<PhantomSource>(std::move(middle), shape);
    }
    return std::make_unique<PhantomSource>(std::move(all), shape);
}

} // namespace

void RegisterGeometryBenchmarks(BenchVolumes& volumes, int threads, int repetitions) {
    for (int n : {256, 512}) {
        // The bound must match the number of entries in kGeometryKinds.
        for (int kind = 0; kind < 4; ++kind) {
            const std::string name = std::string("Geometry/") + kGeometryKinds[kind] +
                                     "/N:" + std::to_string(n) + "/threads:all";
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&volumes, n, kind, threads](benchmark::State& state) {
                                             // volumes is captured by reference and must outlive
                                             // the run. The setup is repeated each time the
                                             // library calls the body, but it lies outside the
                                             // timed loop.
                                             CSpectrumRenderer renderer;
                                             renderer.ApplySettings(RendererSettings{
                                                 .mode = RenderMode::Fast, .threads = threads});
                                             renderer.SetWisdomPath(volumes.WisdomPath());
                                             {
                                                 // The inner scope frees the source's voxels, 512 MiB
                                                 // of floats for n = 512, before any view is
                                                 // rendered.
                                                 const auto source = SourceFor(volumes, n, kind);
                                                 renderer.LoadVolume(*source);
                                             }
                                             renderer.RotateY(30.0f);
                                             renderer.RotateX(20.0f);
                                             renderer.ChooseExposureAgain();
                                             // The first image after asking for a new exposure is
                                             // rendered here, so that the loop times only the
                                             // views that follow it.
                                             renderer.RenderSlice();
                                             for (auto _ : state) {
                                                 renderer.RenderSlice();
                                                 benchmark::DoNotOptimize(renderer.m_image.get());
                                             }
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(repetitions)
                ->DisplayAggregatesOnly(true);
        }
    }
}
