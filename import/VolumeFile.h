#pragma once

// The .dat volume file: three little-endian int16 extents (x, y, z), then
// dimX * dimY * dimZ little-endian int16 voxels, x fastest, then y, then z.
// Bytes after the last voxel are ignored.

#include "util/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

inline constexpr int kVolumeHeaderBytes = 6;
inline constexpr int kMaxVolumeExtent = 512;

struct VolumeHeader {
    std::int16_t dimX = 0;
    std::int16_t dimY = 0;
    std::int16_t dimZ = 0;

    // dimX * dimY * dimZ, without overflow for any header.
    std::int64_t VoxelCount() const noexcept {
        return std::int64_t{dimX} * std::int64_t{dimY} * std::int64_t{dimZ};
    }
    // The smallest file length that holds the header and every voxel.
    std::int64_t RequiredFileBytes() const noexcept {
        return kVolumeHeaderBytes + 2 * VoxelCount();
    }
};

// An open volume file for reading: validates its header and length on opening and
// then hands out voxel rows in file order.
class VolumeFileReader {
public:
    // Opens `path` and validates it. Throws VolumeLoadError naming the file when it
    // cannot be opened, is not a regular file, is shorter than its header announces,
    // or announces an extent outside 1 to kMaxVolumeExtent.
    explicit VolumeFileReader(const std::filesystem::path& path);

    // The header, as validated on opening.
    const VolumeHeader& Header() const noexcept { return m_header; }
    const std::filesystem::path& Path() const noexcept { return m_path; }

    // Reads the next `count` voxels in file order into `voxels`, converting from
    // little-endian. Throws VolumeLoadError when the operating system reports an
    // error or the file ends early (it shrank after it was opened).
    void ReadVoxels(std::int16_t* voxels, std::size_t count);

private:
    void ReadExactly(void* buffer, std::size_t bytes);

    std::filesystem::path m_path;
    UniqueFd m_fd;
    VolumeHeader m_header;
};
