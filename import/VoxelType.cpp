/*
 * Turns the raw bytes of a volume file into the renderer's floats and reports how many voxels had
 * to be replaced by 0. ConvertVoxelsToFloat picks the stored type once per call and hands the
 * whole run to the Convert template, so its loops never branch on the type. Convert puts bytes in
 * order through LoadValue, rescales in double precision and narrows through ToFloat. Nothing is
 * kept between calls, so a volume can be converted piece by piece and the returned counts added
 * up.
 */
#include "import/VoxelType.h"

#include "renderer/VolumeLoadError.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// A double out of float's range becomes an infinity, as the conversion would on this
// machine, without the undefined behaviour the language gives it.
float ToFloat(double value) noexcept {
    constexpr double kLargest = std::numeric_limits<float>::max();
    // NaN fails both comparisons and reaches the cast, which keeps it NaN; Convert then finds and
    // counts it.
    if (value > kLargest) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -kLargest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// Loads one value from an address that need not be aligned for Stored, hence the memcpy. The bytes
// are swapped as an unsigned integer and become a Stored only once they are in order, so a float
// is never held with its bytes reversed.
template <typename Stored> Stored LoadValue(const std::byte* at, bool swap) noexcept {
    using Bits = std::conditional_t<
        sizeof(Stored) == 1, std::uint8_t,
        std::conditional_t<sizeof(Stored) == 2, std::uint16_t,
                           std::conditional_t<sizeof(Stored) == 4, std::uint32_t, std::uint64_t>>>;
    Bits bits;
    std::memcpy(&bits, at, sizeof bits);
    if (swap) {
        if constexpr (sizeof(Bits) == 2) {
            // The shifts work on int, so the cast must cut off the high bits: 0x1234 gives 0x12 |
            // 0x123400 = 0x123412, cut to 0x3412.
            bits = static_cast<Bits>((bits >> 8) | (bits << 8));
        } else if constexpr (sizeof(Bits) == 4) {
            bits = __builtin_bswap32(bits);
        } else if constexpr (sizeof(Bits) == 8) {
            bits = __builtin_bswap64(bits);
        }
    }
    return std::bit_cast<Stored>(bits);
}

template <typename Stored>
std::size_t Convert(const std::byte* bytes, std::size_t count, const VoxelEncoding& encoding,
                    float* out) noexcept {
    const bool identity = encoding.slope == 1.0 && encoding.intercept == 0.0;
    // With nothing to swap or rescale, values go straight to float; only a stored double can leave
    // float's range here, so only it needs ToFloat.
    if (identity && !encoding.swapBytes) {
        for (std::size_t i = 0; i < count; ++i) {
            Stored value;
            std::memcpy(&value, bytes + i * sizeof(Stored), sizeof value);
            if constexpr (std::is_same_v<Stored, double>) {
                out[i] = ToFloat(value);
            } else {
                out[i] = static_cast<float>(value);
            }
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            // A double holds every 32-bit integer exactly, so rounding to float happens once,
            // after the rescale.
            const double value = static_cast<double>(
                LoadValue<Stored>(bytes + i * sizeof(Stored), encoding.swapBytes));
            out[i] = ToFloat(value * encoding.slope + encoding.intercept);
        }
    }
    // Integers fit a float, but a rescale or a stored float can still be out of range.
    std::size_t nonFinite = 0;
    // A uint16 of 60000 with slope 1e35 gives 6e39, above float's maximum of about 3.4e38; ToFloat
    // makes it infinity and this pass stores 0 and counts it. Integers without a rescale skip the
    // pass.
    if (std::is_floating_point_v<Stored> || !identity) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::isfinite(out[i])) {
                out[i] = 0.0f;
                ++nonFinite;
            }
        }
    }
    return nonFinite;
}

} // namespace

std::size_t VoxelBytes(VoxelType type) noexcept {
    switch (type) {
    case VoxelType::Int8:
    case VoxelType::UInt8:
        return 1;
    case VoxelType::Int16:
    case VoxelType::UInt16:
        return 2;
    case VoxelType::Int32:
    case VoxelType::UInt32:
    case VoxelType::Float32:
        return 4;
    case VoxelType::Float64:
        return 8;
    }
    return 1;
}

const char* VoxelTypeName(VoxelType type) noexcept {
    switch (type) {
    case VoxelType::Int8:
        return "int8";
    case VoxelType::UInt8:
        return "uint8";
    case VoxelType::Int16:
        return "int16";
    case VoxelType::UInt16:
        return "uint16";
    case VoxelType::Int32:
        return "int32";
    case VoxelType::UInt32:
        return "uint32";
    case VoxelType::Float32:
        return "float32";
    case VoxelType::Float64:
        return "float64";
    }
    return "";
}

std::size_t ConvertVoxelsToFloat(const std::byte* bytes, std::size_t count,
                                 const VoxelEncoding& encoding, float* out) noexcept {
    switch (encoding.type) {
    case VoxelType::Int8:
        return Convert<std::int8_t>(bytes, count, encoding, out);
    case VoxelType::UInt8:
        return Convert<std::uint8_t>(bytes, count, encoding, out);
    case VoxelType::Int16:
        return Convert<std::int16_t>(bytes, count, encoding, out);
    case VoxelType::UInt16:
        return Convert<std::uint16_t>(bytes, count, encoding, out);
    case VoxelType::Int32:
        return Convert<std::int32_t>(bytes, count, encoding, out);
    case VoxelType::UInt32:
        return Convert<std::uint32_t>(bytes, count, encoding, out);
    case VoxelType::Float32:
        return Convert<float>(bytes, count, encoding, out);
    case VoxelType::Float64:
        return Convert<double>(bytes, count, encoding, out);
    }
    // Reached only by a value outside the enumeration: nothing is converted and `out` is left
    // unwritten.
    return 0;
}

std::string NonFiniteVoxelNote(std::uint64_t count) {
    return FormatCount(static_cast<std::int64_t>(count)) +
           (count == 1 ? " voxel that is NaN or infinite was"
                       : " voxels that are NaN or infinite were") +
           " read as 0";
}
