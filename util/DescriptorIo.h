#pragma once

// The one loop that moves bytes through a file descriptor. read, write and send may move
// fewer bytes than asked, and a signal may interrupt them before any; each function here
// calls again until every byte has moved, the file ends or the call fails, so callers
// only decide what a short count or an error means to them.

#include <cstddef>
#include <cstdint>

struct DescriptorTransfer {
    std::size_t bytes = 0; // moved before the end or the failure
    int error = 0;         // errno of the failed call; 0 when none failed
};

// Reads `bytes` bytes into `buffer`, fewer only at the end of the file or an error.
DescriptorTransfer ReadFully(int fd, void* buffer, std::size_t bytes) noexcept;
// As ReadFully, from `offset` on, without moving the descriptor's position (pread).
DescriptorTransfer ReadFullyAt(int fd, void* buffer, std::size_t bytes,
                               std::uint64_t offset) noexcept;
// Writes all `bytes` bytes of `data`, fewer only at an error.
DescriptorTransfer WriteFully(int fd, const void* data, std::size_t bytes) noexcept;
// As WriteFully to a socket, with a peer that has gone an error (EPIPE), not a SIGPIPE.
DescriptorTransfer SendFully(int socket, const void* data, std::size_t bytes) noexcept;
