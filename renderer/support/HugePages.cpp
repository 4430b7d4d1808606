#include "renderer/support/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Offsets from `data` to the first and past the last whole huge page inside it.
    const std::uintptr_t head = (kHugePage - start % kHugePage) % kHugePage;
    if (bytes <= head) {
        return;
    }
    const std::uintptr_t length = (bytes - head) / kHugePage * kHugePage;
    if (length > 0) {
        ::madvise(static_cast<char*>(data) + head, length, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}
