// The requests between a reader and orvane-dicom-decoder (DicomPixelDecode.h).

#include "import/DicomPixelDecode.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The longest path a request may carry.
constexpr std::uint32_t kMostPathBytes = 1u << 16;

// Moves `size` bytes through `io` (read, write or send, taking the place and the bytes
// left), retrying after a signal; false at an error or the end of the stream.
template <typename Byte, typename Io> bool MoveAll(Byte* bytes, std::size_t size, Io io) {
    while (size > 0) {
        const ssize_t n = io(bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writing to a reader or decoder that has gone is an error, not a SIGPIPE.
bool SendAll(int socket, const void* data, std::size_t size) {
    return MoveAll(static_cast<const char*>(data), size,
                   [socket](const char* at, std::size_t left) {
                       return ::send(socket, at, left, MSG_NOSIGNAL);
                   });
}

} // namespace

bool ReceiveDicomBytes(int socket, void* data, std::size_t size) {
    return MoveAll(static_cast<char*>(data), size,
                   [socket](char* at, std::size_t left) { return ::read(socket, at, left); });
}

bool WriteDicomBytes(int file, const void* data, std::size_t size) {
    return MoveAll(static_cast<const char*>(data), size,
                   [file](const char* at, std::size_t left) { return ::write(file, at, left); });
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
    return path.size() <= kMostPathBytes && SendAll(socket, header, sizeof header) &&
           SendAll(socket, path.data(), path.size());
}

bool ReadDicomRequest(int socket, std::filesystem::path& file, DicomPixelLayout& layout) {
    std::uint32_t header[6];
    if (!ReceiveDicomBytes(socket, header, sizeof header) || header[0] > kMostPathBytes) {
        return false;
    }
    std::string path(header[0], '\0');
    if (!ReceiveDicomBytes(socket, path.data(), path.size())) {
        return false;
    }
    file = path;
    layout.width = header[1];
    layout.height = header[2];
    layout.bitsAllocated = header[3];
    layout.bitsStored = header[4];
    layout.pixelRepresentation = header[5];
    return true;
}
