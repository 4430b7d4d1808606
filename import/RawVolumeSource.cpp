/*
 * Turns a stream of stored values into float slices, and holds the checks a format reader runs on
 * its header before building such a source. The stream's position is the only record of progress,
 * so slices must be asked for once each, from z = 0 upwards. The helpers settle the axes, the
 * picked volume and the byte count, from which the reader places the stream.
 */
#include "import/RawVolumeSource.h"

#include "renderer/VolumeLoadError.h"

#include <cmath>

RawVolumeSource::RawVolumeSource(std::filesystem::path path, VolumeShape shape,
                                 VoxelEncoding encoding, std::unique_ptr<DataStream> stream,
                                 std::uint64_t bytesAfter)
    : m_path(std::move(path)), m_shape(std::move(shape)), m_encoding(encoding),
      m_stream(std::move(stream)), m_bytesAfter(bytesAfter) {}

void RawVolumeSource::ReadSlice(std::int64_t z, float* voxels) {
    // z does not move the stream: a skipped or repeated slice would silently yield the wrong
    // voxels.
    const auto count = static_cast<std::size_t>(m_shape.extent[0] * m_shape.extent[1]);
    m_bytes.resize(count * VoxelBytes(m_encoding.type));
    m_stream->Read(m_bytes.data(), m_bytes.size());
    m_nonFinite += ConvertVoxelsToFloat(m_bytes.data(), count, m_encoding, voxels);
    // The last slice also ends the stream, so trailing damage can still throw after its voxels
    // were converted.
    if (z + 1 == m_shape.extent[2]) {
        m_stream->Finish(m_bytesAfter);
    }
}

std::string RawVolumeSource::ReadNote() const {
    return m_nonFinite > 0 ? NonFiniteVoxelNote(m_nonFinite) : std::string();
}

std::uint64_t VolumeDataBytes(const std::filesystem::path& path, const VolumeShape& shape,
                              VoxelType type) {
    std::uint64_t bytes = VoxelBytes(type);
    for (const std::int64_t extent : shape.extent) {
        // The sign test comes first, so the cast never turns a negative extent into a huge one.
        // Example: 2-byte values at 512 x 512 x 300 give 157,286,400 bytes.
        if (extent < 1 ||
            __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(extent), &bytes) ||
            bytes > (std::uint64_t{1} << 62)) {
            throw VolumeLoadError(path,
                                  QuotedFileName(path) + " announces an impossibly large volume");
        }
    }
    return bytes;
}

std::array<std::array<double, 3>, 3> UnitAxes(const std::filesystem::path& path,
                                              std::array<std::array<double, 3>, 3> axes,
                                              std::array<double, 3>& spacing) {
    for (int axis = 0; axis < 3; ++axis) {
        const double length = std::hypot(axes[0][axis], axes[1][axis], axes[2][axis]);
        // Written as a negation so that a NaN length is refused too.
        if (!(length > 0.0) || !std::isfinite(length)) {
            throw VolumeLoadError(path,
                                  QuotedFileName(path) + " states an axis direction of no length");
        }
        // A column (0, 0, 0.5) gives spacing 0.5 and becomes (0, 0, 1).
        spacing[axis] = length;
        for (int row = 0; row < 3; ++row) {
            axes[row][axis] /= length;
        }
    }
    const auto& a = axes;
    const double determinant = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // The columns have unit length by now, so the threshold measures their angles, not the voxel
    // size. The absolute value lets mirrored axes through.
    if (!(std::fabs(determinant) > 1e-6)) {
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " states axis directions that do not span space");
    }
    return axes;
}

PickedVolume PickVolume(const std::filesystem::path& path, std::int64_t volumes,
                        const VolumeChoice& choice) {
    // Channels count from 1, and 0 means no choice, so both pass.
    if (choice.channel > 1) {
        throw VolumeLoadError(path, QuotedFileName(path) + " has no channel " +
                                        std::to_string(choice.channel) + " (it has one channel)");
    }
    PickedVolume picked;
    if (choice.frame > volumes) {
        throw VolumeLoadError(path, QuotedFileName(path) + " has no volume " +
                                        std::to_string(choice.frame) + " (it has " +
                                        FormatCount(volumes) +
                                        (volumes == 1 ? " volume)" : " volumes)"));
    }
    // Frames count from 1 but the index from 0: frame 3 of 4 gives index 2. A file of one volume
    // gets no note.
    if (choice.frame >= 1) {
        picked.index = choice.frame - 1;
        if (volumes > 1) {
            picked.note = "volume " + FormatCount(choice.frame) + " of " + FormatCount(volumes);
        }
    } else if (volumes > 1) {
        picked.note = "the first of " + FormatCount(volumes) + " volumes";
    }
    return picked;
}
