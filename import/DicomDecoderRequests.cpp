// The requests between a reader and orvane-dicom-decoder (DicomPixelDecode.h).

#include "import/DicomPixelDecode.h"

#include "util/DescriptorIo.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {

// The longest path a request may carry.
constexpr std::uint32_t kMostPathBytes = 1u << 16;

// Writing to a reader or decoder that has gone is an error, not a SIGPIPE.
bool SendAll(int socket, const void* data, std::size_t size) {
    return SendFully(socket, data, size).bytes == size;
}

} // namespace

bool ReceiveDicomBytes(int socket, void* data, std::size_t size) {
    return ReadFully(socket, data, size).bytes == size;
}

// Waits with poll before each read, so the deadline covers the whole transfer however many pieces
// it arrives in. On Ended or TimedOut the buffer may already hold part of the data. A size of 0
// gives Received without a look at the clock.
DicomReceipt ReceiveDicomBytesBy(int socket, void* data, std::size_t size,
                                 std::chrono::steady_clock::time_point deadline) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        // The cast drops fractions of a millisecond, so 0.9 ms left counts as 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return DicomReceipt::TimedOut;
        }
        pollfd ready{socket, POLLIN, 0};
        // The cap keeps the count within poll's int. A wait cut short by it only goes round the
        // loop again, as does an interrupted one, and the time left is worked out afresh.
        const int polled =
            ::poll(&ready, 1,
                   static_cast<int>(std::min<std::int64_t>(left.count(), std::int64_t{1} << 30)));
        if (polled < 0 && errno != EINTR) {
            return DicomReceipt::Ended;
        }
        if (polled <= 0) {
            continue;
        }
        // Readiness from poll is no guarantee that recv finds data, and a blocking recv could then
        // outlast the deadline. With MSG_DONTWAIT it fails with EAGAIN instead and the loop polls
        // again.
        const ssize_t got = ::recv(socket, at, size, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return DicomReceipt::Ended;
        }
        if (got > 0) {
            at += got;
            size -= static_cast<std::size_t>(got);
        }
    }
    return DicomReceipt::Received;
}

bool WriteDicomBytes(int file, const void* data, std::size_t size) {
    return WriteFully(file, data, size).bytes == size;
}

bool WriteDicomRequest(int socket, const std::filesystem::path& file,
                       const DicomPixelLayout& layout) {
    const std::string& path = file.native();
    const std::uint32_t header[6] = {static_cast<std::uint32_t>(path.size()),
                                     layout.width,
                                     layout.height,
                                     layout.bitsAllocated,
                                     layout.bitsStored,
                                     layout.pixelRepresentation};
    // The length is tested before anything is sent, so a path too long leaves the stream untouched
    // and the narrowing to 32 bits above never reaches the decoder with a wrong value.
    return path.size() <= kMostPathBytes && SendAll(socket, header, sizeof header) &&
           SendAll(socket, path.data(), path.size());
}

bool ReadDicomRequest(int socket, std::filesystem::path& file, DicomPixelLayout& layout) {
    std::uint32_t header[6];
    // The length comes from the other end, so it is bounded before it sizes the string.
    if (!ReceiveDicomBytes(socket, header, sizeof header) || header[0] > kMostPathBytes) {
        return false;
    }
    std::string path(header[0], '\0');
    if (!ReceiveDicomBytes(socket, path.data(), path.size())) {
        return false;
    }
    // The outputs are set only once the header and path have both arrived; on false they keep
    // their old values.
    file = path;
    layout.width = header[1];
    layout.height = header[2];
    layout.bitsAllocated = header[3];
    layout.bitsStored = header[4];
    layout.pixelRepresentation = header[5];
    return true;
}
