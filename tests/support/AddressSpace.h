#pragma once

// The process's address space, for tests that run a load under a limit in a child.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

// The bytes of address space the process holds now.
inline std::int64_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// Limits the address space to `bytes`; only for a child, since the limit cannot be
// raised again. Ends the process with status 90 when the limit cannot be set.
inline void LimitAddressSpace(std::int64_t bytes) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        ::_exit(90);
    }
}
