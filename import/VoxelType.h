#pragma once

// The scalar types the volume formats store, and their conversion to the renderer's
// floats: byte order, then the file's rescale in double precision, stored as float.

#include <cstddef>
#include <cstdint>
#include <string>

enum class VoxelType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

std::size_t VoxelBytes(VoxelType type) noexcept;
// The type as messages and --info name it: "int16", "float32", ...
const char* VoxelTypeName(VoxelType type) noexcept;

// How a file's stored values become physical ones.
struct VoxelEncoding {
    VoxelType type = VoxelType::Int16;
    // True when the file's byte order is not this machine's.
    bool swapBytes = false;
    double slope = 1.0;
    double intercept = 0.0;
};

// Converts `count` stored values at `bytes` to floats at `out`. A value that is NaN or
// infinite after conversion becomes 0, so that the render stays finite; returns how many
// there were.
std::size_t ConvertVoxelsToFloat(const std::byte* bytes, std::size_t count,
                                 const VoxelEncoding& encoding, float* out) noexcept;

// The note for a volume of which `count` voxels were NaN or infinite and read as 0.
std::string NonFiniteVoxelNote(std::uint64_t count);
