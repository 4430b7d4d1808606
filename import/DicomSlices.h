#pragma once

// The images of a DICOM series once they are checked and in order, and the source that
// decodes them one slice at a time.

#include "import/VoxelType.h"
#include "renderer/CubeSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One image of a series, as its attributes describe it.
struct DicomSlice {
    std::string file;
    double depth = 0.0; // position along the normal
    double slope = 1.0;
    double intercept = 0.0;
    std::int64_t bitsAllocated = 16;
    std::int64_t bitsStored = 16;
    std::int64_t pixelRepresentation = 0;
    VoxelType voxelType = VoxelType::UInt16;
};

// The source of `slices` (slice z is slices[z]), whose images are `shape.extent[0]` by
// `shape.extent[1]` pixels. Its ReadSlice throws VolumeLoadError naming the image's
// file when it cannot be read or decoded, or holds a value that is not finite.
std::unique_ptr<CubeSource> MakeDicomSliceSource(std::filesystem::path path, VolumeShape shape,
                                                 std::vector<DicomSlice> slices);
