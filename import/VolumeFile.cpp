/*
 * Reads a volume file front to back through one descriptor: a header of three little-endian 16-bit
 * extents, then 16-bit voxels. The constructor opens the file, checks its kind, size and extents,
 * and throws at the first check that fails, so a constructed reader has a header that fits its
 * file. It leaves the descriptor just past the header, and ReadVoxels carries on from there, so
 * successive calls deliver successive voxels. Both go through ReadExactly, which turns a failed or
 * short read into an error naming the file.
 */
#include "import/VolumeFile.h"

#include "renderer/VolumeLoadError.h"
#include "util/DescriptorIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::int16_t LittleEndianInt16(const unsigned char* bytes) noexcept {
    // The low byte comes first: 00 02 gives 0 | (2 << 8) = 512. FF FF gives 65535, which becomes
    // -1 as a signed value and is refused by the extent check.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

const char* AxisName(int axis) noexcept {
    static const char* const kNames[] = {"x", "y", "z"};
    return kNames[axis];
}

} // namespace

VolumeFileReader::VolumeFileReader(const std::filesystem::path& path) : m_path(path) {
    const std::string name = QuotedFileName(path);
    // Without O_NONBLOCK, opening a named pipe waits for a writer, possibly forever; the
    // flag changes nothing for the regular files that are read below.
    m_fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!m_fd) {
        throw VolumeLoadError(path, name + " cannot be opened: " + std::strerror(errno));
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one that is read
    // even if the path is replaced meanwhile.
    if (::fstat(m_fd.get(), &info) != 0) {
        throw VolumeLoadError(path, name + " cannot be read: " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw VolumeLoadError(path, name + " is a folder, not a volume file");
    }
    if (!S_ISREG(info.st_mode)) {
        throw VolumeLoadError(path, name + " is not a regular file");
    }
    const std::int64_t fileBytes = info.st_size;
    // Tested before the header is read, so that a short or empty file gets this message and not
    // the one from ReadExactly.
    if (fileBytes < kVolumeHeaderBytes) {
        throw VolumeLoadError(
            path, name + " is too short to be a volume: it has " + FormatCount(fileBytes) +
                      (fileBytes == 1 ? " byte" : " bytes") + ", but the header alone needs 6");
    }

    unsigned char header[kVolumeHeaderBytes];
    ReadExactly(header, sizeof header);
    m_header.dimX = LittleEndianInt16(header);
    m_header.dimY = LittleEndianInt16(header + 2);
    m_header.dimZ = LittleEndianInt16(header + 4);

    const std::int16_t extents[3] = {m_header.dimX, m_header.dimY, m_header.dimZ};
    for (int axis = 0; axis < 3; ++axis) {
        if (extents[axis] < 1 || extents[axis] > kMaxVolumeExtent) {
            throw VolumeLoadError(path, name + " has an impossible extent " +
                                            std::to_string(extents[axis]) + " along " +
                                            AxisName(axis) + " (each extent must be 1 to " +
                                            std::to_string(kMaxVolumeExtent) + ")");
        }
    }
    // Only a shorter file is refused; extra bytes after the last voxel are accepted and never
    // looked at.
    if (fileBytes < m_header.RequiredFileBytes()) {
        throw VolumeLoadError(
            path, name + " is too short: its header announces " + std::to_string(m_header.dimX) +
                      " × " + std::to_string(m_header.dimY) + " × " +
                      std::to_string(m_header.dimZ) + " voxels (" +
                      FormatCount(m_header.RequiredFileBytes()) + " bytes) but the file has " +
                      FormatCount(fileBytes) + " bytes");
    }
}

// `voxels` must have room for `count` values. The bytes are read straight into it and, on a
// big-endian machine, swapped in place: 34 12 is loaded as 0x3412 and becomes 0x1234.
void VolumeFileReader::ReadVoxels(std::int16_t* voxels, std::size_t count) {
    ReadExactly(voxels, count * sizeof(std::int16_t));
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            // Unsigned, so that the right shift brings in zeros and not copies of a negative
            // voxel's sign bit.
            const auto bits = static_cast<std::uint16_t>(voxels[i]);
            voxels[i] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>((bits >> 8) | (bits << 8)));
        }
    }
}

void VolumeFileReader::ReadExactly(void* buffer, std::size_t bytes) {
    const DescriptorTransfer read = ReadFully(m_fd.get(), buffer, bytes);
    if (read.error != 0) {
        throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                          " cannot be read: " + std::strerror(read.error));
    }
    // Fewer bytes without an error means the file ended early, although the constructor had found
    // it long enough for its header.
    if (read.bytes != bytes) {
        throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                          " ended before all its voxels were read (it changed "
                                          "while it was being opened)");
    }
}
