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
    // first voxel; `bytesAfter` is what the data hold after the volume by the header
    // (the volumes after it), read through at the end so that a compressed stream is
    // checked to its end.
    RawVolumeSource(std::filesystem::path path, VolumeShape shape, VoxelEncoding encoding,
                    std::unique_ptr<DataStream> stream, std::uint64_t bytesAfter = 0);

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }
    // Throws VolumeLoadError naming the file when the data end early or are corrupt.
    // Values that are NaN or infinite are read as 0 and counted for ReadNote.
    void ReadSlice(std::int64_t z, float* voxels) override;
    std::string ReadNote() const override;

private:
    std::filesystem::path m_path;
    VolumeShape m_shape;
    VoxelEncoding m_encoding;
    std::unique_ptr<DataStream> m_stream;
    std::uint64_t m_bytesAfter;
    std::uint64_t m_nonFinite = 0;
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

// The volume of `volumes` (counted from 0) that `choice` picks, and the note that says
// what was left: "the first of 4 volumes" when none was chosen, "volume 3 of 4" when it
// was. Throws VolumeLoadError naming `path` when the file has no such volume, or when a
// channel other than the first is asked of a file of one channel.
struct PickedVolume {
    std::int64_t index = 0;
    std::string note;
};
PickedVolume PickVolume(const std::filesystem::path& path, std::int64_t volumes,
                        const VolumeChoice& choice);
