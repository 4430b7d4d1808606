/*
 * Each function wraps one system call in a lambda that takes the count moved so far and hands it
 * to MoveAll, which repeats it and keeps the running total. A call that moves 4 of 10 bytes is
 * followed by one for 6 bytes at offset 4.
 */
#include "util/DescriptorIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Calls `io(done)` (which moves bytes from offset `done` on) until `bytes` have moved,
// it returns 0 or it fails with anything but EINTR.
template <typename Io> DescriptorTransfer MoveAll(std::size_t bytes, Io io) noexcept {
    // A request for zero bytes returns this untouched, without a system call.
    DescriptorTransfer transfer;
    while (transfer.bytes < bytes) {
        const ssize_t moved = io(transfer.bytes);
        if (moved < 0) {
            if (errno == EINTR) {
                // The interrupted call moved nothing, so the retry uses the same offset.
                continue;
            }
            // The bytes moved before the failure stay counted beside the error.
            transfer.error = errno;
            break;
        }
        if (moved == 0) {
            // Leaves error at 0, so only the short count tells the caller.
            break;
        }
        transfer.bytes += static_cast<std::size_t>(moved);
    }
    return transfer;
}

} // namespace

DescriptorTransfer ReadFully(int fd, void* buffer, std::size_t bytes) noexcept {
    auto* out = static_cast<char*>(buffer);
    return MoveAll(bytes, [&](std::size_t done) { return ::read(fd, out + done, bytes - done); });
}

DescriptorTransfer ReadFullyAt(int fd, void* buffer, std::size_t bytes,
                               std::uint64_t offset) noexcept {
    auto* out = static_cast<char*>(buffer);
    return MoveAll(bytes, [&](std::size_t done) {
        // pread leaves the descriptor's position alone, so the file offset must advance by `done`
        // as the buffer does.
        return ::pread(fd, out + done, bytes - done, static_cast<off_t>(offset + done));
    });
}

DescriptorTransfer WriteFully(int fd, const void* data, std::size_t bytes) noexcept {
    const auto* in = static_cast<const char*>(data);
    return MoveAll(bytes, [&](std::size_t done) { return ::write(fd, in + done, bytes - done); });
}

DescriptorTransfer SendFully(int socket, const void* data, std::size_t bytes) noexcept {
    const auto* in = static_cast<const char*>(data);
    return MoveAll(bytes, [&](std::size_t done) {
        return ::send(socket, in + done, bytes - done, MSG_NOSIGNAL);
    });
}
