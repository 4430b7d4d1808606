// Fuzzes the import readers: the first input byte picks the file's name (and so, for
// files without a magic number, its reader), the rest is the file. The names are
// "volume" with every ending of the format table, in the table's order. The file sits
// alone in a folder of its own, so a DICOM series is only ever this one file. A file
// that opens must describe itself sensibly and give finite voxels for every slice; one
// that fails must say so with a one-line VolumeLoadError naming it.
//
// Own options: -max_voxels=V (default 65536) skips sources that announce more voxels,
// so that a tiny gzip member announcing a huge volume does not spend the run on zeros.
// -print_names=1 prints the names one a line, in the order the first byte picks them,
// and exits: the seed writer takes its indices from there.

#include "import/OpenVolumeSource.h"
#include "import/VolumeFormat.h"
#include "renderer/VolumeLoadError.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::int64_t g_maxVoxels = 65536;
std::filesystem::path g_folder;

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const VolumeFormatRow& row : VolumeFormats()) {
            for (const char* extension : row.extensions) {
                all.push_back(std::string("volume") + extension);
            }
        }
        return all;
    }();
    return names;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz-import: %s\n", what.c_str());
    std::abort();
}

void TakeOwnFlags(int* argc, char*** argv) {
    constexpr std::string_view kMaxVoxels = "-max_voxels=";
    constexpr std::string_view kPrintNames = "-print_names=1";
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        if (arg.substr(0, kMaxVoxels.size()) == kMaxVoxels) {
            g_maxVoxels = std::atoll((*argv)[i] + kMaxVoxels.size());
            continue;
        }
        if (arg == kPrintNames) {
            for (const std::string& name : Names()) {
                std::printf("%s\n", name.c_str());
            }
            std::exit(0);
        }
        (*argv)[kept++] = (*argv)[i];
    }
    *argc = kept;
    (*argv)[kept] = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    TakeOwnFlags(argc, argv);
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/orvane-fuzz-import-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make the temporary folder");
    }
    g_folder = pattern;
    // Removed at exit; a killed process leaves one small folder behind.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return -1;
    }
    const std::filesystem::path path = g_folder / Names()[data[0] % Names().size()];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    try {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(path);
        const VolumeShape& shape = source->Shape();
        std::int64_t voxels = 1;
        for (int axis = 0; axis < 3; ++axis) {
            if (shape.extent[axis] < 1) {
                Fail("a source with an extent below 1");
            }
            if (!(shape.spacing[axis] > 0.0) || !std::isfinite(shape.spacing[axis])) {
                Fail("a source with an impossible spacing");
            }
            if (__builtin_mul_overflow(voxels, shape.extent[axis], &voxels)) {
                voxels = g_maxVoxels + 1;
            }
        }
        if (voxels <= g_maxVoxels) {
            const auto slice = static_cast<std::size_t>(shape.extent[0] * shape.extent[1]);
            std::vector<float> values(slice);
            for (std::int64_t z = 0; z < shape.extent[2]; ++z) {
                source->ReadSlice(z, values.data());
                for (const float value : values) {
                    if (!std::isfinite(value)) {
                        Fail("a slice with a value that is not finite");
                    }
                }
            }
        }
    } catch (const VolumeLoadError& error) {
        const std::string message = error.what();
        if (message.empty() || message.find('\n') != std::string::npos ||
            message.find('"') == std::string::npos) {
            Fail("a load error that is not one line naming its file: " + message);
        }
    }
    std::filesystem::remove(path);
    return 0;
}
