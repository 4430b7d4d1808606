#pragma once

#include "import/DataStream.h"
#include "import/VoxelType.h"
#include "renderer/CubeSource.h"

#include <memory>
#include <vector>

// A volume stored as one block of values, x fastest, then y, then z (NIfTI, NRRD,
// MetaImage): each slice is read from the stream and converted as it is asked for.
class RawVolumeSource final : public CubeSource {
public:
    // `shape` describes the volume, `encoding` its stored values, `stream` starts at its
    // first voxel.
    RawVolumeSource(std::filesystem::path path, VolumeShape shape, VoxelEncoding encoding,
                    std::unique_ptr<DataStream> stream);

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }
    // Throws VolumeLoadError naming the file when the data end early, are corrupt, or
    // hold a value that is NaN or infinite.
    void ReadSlice(std::int64_t z, float* voxels) override;

private:
    std::filesystem::path m_path;
    VolumeShape m_shape;
    VoxelEncoding m_encoding;
    std::unique_ptr<DataStream> m_stream;
    std::vector<std::byte> m_bytes;
};

// The bytes of the first volume of `shape` with values of `type`; throws
// VolumeLoadError naming `path` when that does not fit in 64 bits.
std::uint64_t VolumeDataBytes(const std::filesystem::path& path, const VolumeShape& shape,
                              VoxelType type);

// Direction cosines from three axis vectors (columns), each scaled to unit length; the
// lengths go to `spacing`. Throws VolumeLoadError naming `path` when an axis has no
// length or the three are not independent.
std::array<std::array<double, 3>, 3> UnitAxes(const std::filesystem::path& path,
                                              std::array<std::array<double, 3>, 3> axes,
                                              std::array<double, 3>& spacing);
