#pragma once

#include "renderer/CubeSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A volume that is already in memory as a strided array of real values, such as a
// numpy array: each slice is gathered and converted as the renderer asks for it, so
// that the only copy made is the renderer's cube.
enum class ArrayElement {
    Bool,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float32,
    Float64
};

struct ArrayLayout {
    const std::byte* data = nullptr;
    ArrayElement element = ArrayElement::Float32;
    // Elements along the file's x, y and z axes (the array's [i, j, k]).
    std::array<std::int64_t, 3> extent{};
    // Bytes from one element to the next along each axis; any sign.
    std::array<std::int64_t, 3> byteStrides{};
};

class ArrayVolumeSource final : public CubeSource {
public:
    // `layout` must stay valid and unchanged until the last ReadSlice; `shape` describes
    // the volume (its extent is layout.extent). `path` names the array in messages.
    ArrayVolumeSource(std::filesystem::path path, const ArrayLayout& layout, VolumeShape shape);

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }
    // Throws VolumeLoadError when the slice holds a NaN or an infinite value.
    void ReadSlice(std::int64_t z, float* voxels) override;

private:
    std::filesystem::path m_path;
    ArrayLayout m_layout;
    VolumeShape m_shape;
};

// The shape of an array of `extent` elements placed by `affine`, the 4 x 4 matrix from
// voxel index to RAS world (NIfTI's convention, as nibabel gives it): spacing and
// directions from its first three columns, as the NIfTI reader takes them from an
// sform. Without an affine, `spacing` (1 where absent) and no orientation. Throws
// VolumeLoadError naming `path` for an extent below 1, a spacing that is not positive
// and finite, or axes of no length or that do not span space.
VolumeShape ArrayShape(const std::filesystem::path& path, const std::array<std::int64_t, 3>& extent,
                       const std::optional<std::array<std::array<double, 4>, 4>>& affine,
                       const std::optional<std::array<double, 3>>& spacing);
