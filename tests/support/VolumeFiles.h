#pragma once

// Writing .dat volumes and raw byte files for tests, into a per-test temporary folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A folder under the system's temporary directory, removed with its contents when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

using VoxelFunction = std::function<std::int16_t(int x, int y, int z)>;

// The bytes of a .dat volume: little-endian extents, then voxels with x fastest.
std::vector<std::uint8_t> VolumeBytes(int dimX, int dimY, int dimZ, const VoxelFunction& voxel);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Writes a volume and returns its path.
std::filesystem::path WriteVolume(const std::filesystem::path& path, int dimX, int dimY, int dimZ,
                                  const VoxelFunction& voxel);

// Writes a MetaImage (.mha) of little-endian int16 voxels, x fastest, with `spacing` as
// the ElementSpacing line gives it ("0.5 0.5 2"), and returns its path.
std::filesystem::path WriteMetaImage(const std::filesystem::path& path, int dimX, int dimY,
                                     int dimZ, const std::string& spacing,
                                     const VoxelFunction& voxel);

// A .dat file that the loader refuses, and why. Every layer that opens files (the
// renderer, orvane-render, the window) runs the same table.
struct MalformedVolume {
    const char* label; // a test name: letters and digits only
    std::vector<std::uint8_t> bytes;
    // What the loader says after the quoted file name, e.g. " is too short ...".
    const char* reason;
};

// The loader's whole message for a file called `fileName` holding `volume.bytes`.
std::string MalformedVolumeMessage(const MalformedVolume& volume, const std::string& fileName);

// Too short for a header, shorter than the header announces, and every way an extent
// can leave 1 .. 512.
const std::vector<MalformedVolume>& MalformedVolumes();

// Names the case in test output instead of its bytes.
void PrintTo(const MalformedVolume& volume, std::ostream* os);
