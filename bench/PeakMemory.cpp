/*
 * Measures what a load costs in memory by running it in a forked child and reading the kernel's
 * usage record when the child is reaped. The three public functions differ only in the callable
 * they pass to PeakMemoryOf: a load by path, an open through a source, or a load after a switch to
 * the quality mode. A child that throws, is killed or exits with an error gives -1.
 */
#include "bench/PeakMemory.h"

#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

namespace {

// The peak resident memory of a forked child that runs `load` on a fresh renderer.
std::int64_t PeakMemoryOf(const std::function<void(CSpectrumRenderer&)>& load, int threads,
                          const std::filesystem::path& wisdom) {
    // Pages shared with the parent can count towards the child's resident size, so call this while
    // the parent is small.
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // Forked before any worker exists; the child starts its own.
        int status = 0;
        try {
            CSpectrumRenderer renderer;
            renderer.ApplySettings(RendererSettings{.mode = RenderMode::Fast, .threads = threads});
            renderer.SetWisdomPath(wisdom);
            load(renderer);
        } catch (const std::exception&) {
            status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    // Linux reports ru_maxrss in KiB: 1,048,576 becomes 1,073,741,824 bytes.
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

} // namespace

std::int64_t PeakMemoryOfLoad(const std::filesystem::path& volume, int threads,
                              const std::filesystem::path& wisdom) {
    return PeakMemoryOf([&](CSpectrumRenderer& renderer) { renderer.LoadVolume(volume); }, threads,
                        wisdom);
}

std::int64_t PeakMemoryOfOpen(const std::filesystem::path& volume, int threads,
                              const std::filesystem::path& wisdom) {
    return PeakMemoryOf(
        [&](CSpectrumRenderer& renderer) { renderer.OpenVolume(*OpenVolumeSource(volume)); },
        threads, wisdom);
}

std::int64_t PeakMemoryOfQualityLoad(const std::filesystem::path& volume, int threads,
                                     const std::filesystem::path& wisdom) {
    return PeakMemoryOf(
        [&](CSpectrumRenderer& renderer) {
            // Starts from the current settings so that the thread count chosen in PeakMemoryOf
            // survives the change of mode.
            RendererSettings settings = renderer.Settings();
            settings.mode = RenderMode::Quality;
            renderer.ApplySettings(settings);
            renderer.LoadVolume(volume);
        },
        threads, wisdom);
}
