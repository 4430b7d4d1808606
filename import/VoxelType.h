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

// Converts `count` stored values at `bytes` to floats at `out`. Returns the index of the
// first value that is NaN or infinite after conversion, or `count` when all are finite.
std::size_t ConvertVoxels(const std::byte* bytes, std::size_t count, const VoxelEncoding& encoding,
                          float* out) noexcept;

// The message for a non-finite voxel at index `index` of slice `z` of `file`.
std::string NonFiniteVoxelMessage(const std::string& quotedName, std::int64_t z, std::size_t index,
                                  std::int64_t rowLength);
