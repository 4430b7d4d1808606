// The array's slice z is gathered row by row through the strides, each element
// converted to float as it is read; nothing of the array is copied besides the slice
// the renderer hands in.

#include "import/ArrayVolumeSource.h"

#include "import/RawVolumeSource.h"
#include "renderer/VolumeLoadError.h"

#include <cmath>
#include <cstring>

namespace {

// Fills the whole slice even after a bad value, and returns false if there was one. `bad` then
// holds its position in the packed output, y * extent[0] + x; otherwise it is left alone.
template <typename Element>
bool GatherSlice(const ArrayLayout& layout, std::int64_t z, float* voxels, std::int64_t& bad) {
    // Strides count bytes. For packed 4 by 3 slices of 4-byte elements they are 4, 16 and 48, so
    // element [1, 2, 1] lies at 4 + 32 + 48 = 84 bytes and lands in voxels[9].
    const std::byte* slice = layout.data + z * layout.byteStrides[2];
    bool finite = true;
    for (std::int64_t y = 0; y < layout.extent[1]; ++y) {
        const std::byte* row = slice + y * layout.byteStrides[1];
        float* out = voxels + y * layout.extent[0];
        for (std::int64_t x = 0; x < layout.extent[0]; ++x) {
            Element value;
            // Copying the bytes works at any address; reading through an Element pointer would
            // need the array to be aligned for that type.
            std::memcpy(&value, row + x * layout.byteStrides[0], sizeof value);
            out[x] = static_cast<float>(value);
            // The converted float is tested, not the element, because the float is what the caller
            // receives. Checking `finite` first keeps the position of the first bad value.
            if (finite && !std::isfinite(out[x])) {
                finite = false;
                bad = y * layout.extent[0] + x;
            }
        }
    }
    return finite;
}

// Picks the element type once per slice, so the inner loop has no branch on it. Float64 leaves the
// switch for the final return, which gives every path a result.
bool Gather(const ArrayLayout& layout, std::int64_t z, float* voxels, std::int64_t& bad) {
    switch (layout.element) {
    case ArrayElement::Bool:
        return GatherSlice<bool>(layout, z, voxels, bad);
    case ArrayElement::Int8:
        return GatherSlice<std::int8_t>(layout, z, voxels, bad);
    case ArrayElement::UInt8:
        return GatherSlice<std::uint8_t>(layout, z, voxels, bad);
    case ArrayElement::Int16:
        return GatherSlice<std::int16_t>(layout, z, voxels, bad);
    case ArrayElement::UInt16:
        return GatherSlice<std::uint16_t>(layout, z, voxels, bad);
    case ArrayElement::Int32:
        return GatherSlice<std::int32_t>(layout, z, voxels, bad);
    case ArrayElement::UInt32:
        return GatherSlice<std::uint32_t>(layout, z, voxels, bad);
    case ArrayElement::Int64:
        return GatherSlice<std::int64_t>(layout, z, voxels, bad);
    case ArrayElement::UInt64:
        return GatherSlice<std::uint64_t>(layout, z, voxels, bad);
    case ArrayElement::Float32:
        return GatherSlice<float>(layout, z, voxels, bad);
    case ArrayElement::Float64:
        break;
    }
    return GatherSlice<double>(layout, z, voxels, bad);
}

std::string Name(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

} // namespace

ArrayVolumeSource::ArrayVolumeSource(std::filesystem::path path, const ArrayLayout& layout,
                                     VolumeShape shape)
    : m_path(std::move(path)), m_layout(layout), m_shape(std::move(shape)) {}

// z must lie within 0 to extent[2] - 1, as it goes straight into the address, and `voxels` needs
// room for extent[0] * extent[1] floats. The array's memory must still be valid at each call. When
// this throws, the buffer has already been overwritten.
void ArrayVolumeSource::ReadSlice(std::int64_t z, float* voxels) {
    std::int64_t bad = 0;
    if (!Gather(m_layout, z, voxels, bad)) {
        const std::int64_t nx = m_layout.extent[0];
        // Splits the packed position back into x and y: with nx = 4, bad = 9 gives 9 % 4 = 1 and 9
        // / 4 = 2, reported as [1, 2, z].
        throw VolumeLoadError(m_path, Name(m_path) + " holds a value that is NaN or infinite at [" +
                                          std::to_string(bad % nx) + ", " +
                                          std::to_string(bad / nx) + ", " + std::to_string(z) +
                                          "]");
    }
}

// An affine takes precedence, and `spacing` is then neither used nor checked. With neither given,
// spacing and orientation keep the defaults of VolumeShape.
VolumeShape ArrayShape(const std::filesystem::path& path, const std::array<std::int64_t, 3>& extent,
                       const std::optional<std::array<std::array<double, 4>, 4>>& affine,
                       const std::optional<std::array<double, 3>>& spacing) {
    VolumeShape shape;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (extent[axis] < 1) {
            throw VolumeLoadError(path, Name(path) + " has no elements along axis " +
                                            std::to_string(axis));
        }
    }
    shape.extent = extent;
    shape.format = "array";
    if (affine) {
        // RAS to the renderer's LPS: the first two rows change sign.
        std::array<std::array<double, 3>, 3> axes{};
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                // Each column is the step along one array axis, so (2, 0, 5) becomes (-2, 0, 5).
                // The affine's fourth column and fourth row are not used.
                axes[row][axis] = (row < 2 ? -1.0 : 1.0) * (*affine)[row][axis];
            }
        }
        shape.orientation = UnitAxes(path, axes, shape.spacing);
    } else if (spacing) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double step = (*spacing)[axis];
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // steps; infinity passes it and needs the second test.
            if (!(step > 0.0) || !std::isfinite(step)) {
                throw VolumeLoadError(path, Name(path) + " has an impossible spacing " +
                                                std::to_string(step) + " along axis " +
                                                std::to_string(axis));
            }
        }
        shape.spacing = *spacing;
    }
    return shape;
}
