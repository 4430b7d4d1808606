/*
 * Estimates the bytes a cube needs and the bytes the process can still claim, and words the
 * message for a volume that needs more.
 */
#include "renderer/VolumeMemory.h"

#include "renderer/VolumeLoadError.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace {

// MemAvailable from /proc/meminfo, in bytes; absent kernels give the largest value.
std::int64_t SystemAvailableBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    // Reads name, number and unit triples; MemAvailable comes before the HugePages lines, whose
    // missing unit would put the triples out of step.
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            return kib * 1024;
        }
    }
    return std::numeric_limits<std::int64_t>::max();
}

// The address space still free under RLIMIT_AS, in bytes.
std::int64_t AddressSpaceLeftBytes() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::int64_t>::max();
    }
    std::ifstream statm("/proc/self/statm");
    // The first field of statm is the total virtual size in pages, the quantity RLIMIT_AS limits.
    std::int64_t pages = 0;
    if (!(statm >> pages)) {
        pages = 0;
    }
    const std::int64_t used = pages * ::sysconf(_SC_PAGESIZE);
    // rlim_t is unsigned, so it is capped before the conversion can turn it negative.
    const auto cap = static_cast<std::int64_t>(std::min<rlim_t>(
        limit.rlim_cur, static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max())));
    return std::max<std::int64_t>(0, cap - used);
}

} // namespace

std::int64_t VolumeMemoryBytes(std::int64_t edge) noexcept {
    return 8 * edge * edge * edge + 8 * edge * edge + 3 * edge * edge;
}

std::string MemoryMessage(const std::filesystem::path& path, int edge) {
    // Rounds up: edge 512 takes 1026.75 MiB and is reported as 1,027.
    const std::int64_t mib = (VolumeMemoryBytes(edge) + (1 << 20) - 1) >> 20;
    const std::string n = std::to_string(edge);
    return QuotedFileName(path) + " needs " + FormatCount(mib) + " MiB of memory (a " + n + " × " +
           n + " × " + n + " cube), more than is available";
}

std::int64_t AvailableMemoryBytes() {
    const std::int64_t least = std::min(SystemAvailableBytes(), AddressSpaceLeftBytes());
    // Dividing first keeps the "no limit" maximum from overflowing when multiplied by 3.
    return least / 4 * 3;
}
