// Fuzzes the volume reader and the first views: the input bytes become a .dat file,
// which is opened as File Open does; when the load succeeds the default view is
// rendered, the frame is turned once and the view is rendered again.
//
// Own option: -max_edge=E (default 32) skips inputs whose header announces an extent
// above E but within the format's limit, so the fuzzer spends its time on headers and
// file lengths instead of on large transforms. Extents beyond the format's limit stay
// in: they must be rejected before anything is allocated.
//
// Bytes after the last voxel, which the reader ignores, give the turn: the first two
// as signed degrees about y and x, the way a mouse move of that many pixels would.

#include "fuzz/FuzzSetUp.h"
#include "import/DatCubeSource.h"
#include "import/VolumeFile.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_maxEdge = 32;
int g_inputFd = -1;
std::string g_inputPath;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz-load-volume: %s\n", what);
    std::abort();
}

// One temporary file per process, unlinked at once and reached through its
// descriptor, so that nothing is left behind even when the process dies.
void OpenInputFile() {
    std::string pattern = TemporaryPattern("orvane-fuzz");
    g_inputFd = ::mkstemp(pattern.data());
    if (g_inputFd < 0) {
        Fail("cannot create the temporary input file");
    }
    ::unlink(pattern.c_str());
    g_inputPath = "/proc/self/fd/" + std::to_string(g_inputFd);
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(g_inputFd, 0) != 0) {
        Fail("cannot truncate the temporary input file");
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(g_inputFd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            Fail("cannot write the temporary input file");
        }
        done += static_cast<std::size_t>(n);
    }
}

std::int16_t Int16At(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

bool AboveOwnCap(const std::uint8_t* data, std::size_t size) {
    if (size < kVolumeHeaderBytes) {
        return false;
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const int extent = Int16At(data + 2 * axis);
        if (extent > g_maxEdge && extent <= kMaxVolumeExtent) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    TakeOwnFlag(argc, argv, "-max_edge=", [](const char* value) {
        g_maxEdge = std::atoi(value);
        if (g_maxEdge < 1 || g_maxEdge > kMaxVolumeExtent) {
            Fail("-max_edge must be 1 to 512");
        }
    });
    OpenInputFile();
    // A few threads keep the worker pool's hand-offs in play without paying for one
    // thread per core on inputs of a few kilobytes.
    g_renderer.SetThreadCount(3);
    // Every input is a .dat file, whatever its bytes would make the format sniffer say.
    g_renderer.SetSourceOpener(
        [](const std::filesystem::path& path, const VolumeChoice&) { return OpenDatSource(path); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (AboveOwnCap(data, size)) {
        return -1; // not added to the corpus
    }
    WriteInput(data, size);

    // The File Open sequence, on the one renderer, so that every load also replaces
    // whatever the previous input left.
    CSpectrumRenderer& renderer = g_renderer;
    try {
        renderer.OpenVolume(g_inputPath);
    } catch (const VolumeLoadError& error) {
        if (renderer.HasVolume()) {
            Fail("a failed load left a volume behind");
        }
        if (std::strlen(error.what()) == 0 || error.path() != g_inputPath) {
            Fail("a load error does not name its file");
        }
        renderer.RenderSlice(); // must do nothing on an empty renderer
        return 0;
    }
    if (!renderer.HasVolume()) {
        Fail("a successful load left no volume");
    }

    const std::size_t voxelEnd = static_cast<std::size_t>(
        VolumeHeader{renderer.m_dimX, renderer.m_dimY, renderer.m_dimZ}.RequiredFileBytes());
    float turnY = 37.0f;
    float turnX = -23.0f;
    if (size >= voxelEnd + 2) {
        turnY = static_cast<float>(static_cast<std::int8_t>(data[voxelEnd]));
        turnX = static_cast<float>(static_cast<std::int8_t>(data[voxelEnd + 1]));
    }
    renderer.Turn(turnY, turnX);
    return 0;
}
