#pragma once

// The images of a DICOM series once they are checked and in order, and the source that
// decodes them one slice at a time.

#include "import/VoxelType.h"
#include "renderer/CubeSource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One image of a series, as its attributes describe it.
struct DicomSlice {
    std::string file;
    std::int64_t frame = 0;           // the image's frame in a multi-frame file
    std::int64_t frames = 1;          // of frames in the file
    std::array<double, 3> position{}; // of its first pixel, in LPS
    double depth = 0.0;               // position along the normal
    double slope = 1.0;
    double intercept = 0.0;
    std::int64_t bitsAllocated = 16;
    std::int64_t bitsStored = 16;
    std::int64_t pixelRepresentation = 0;
    VoxelType voxelType = VoxelType::UInt16;
};

// Where slice z of the volume lies among the images: at image `below`, or between it and
// the next image, `weight` of the way (0 when the image lies on the slice's grid
// position).
struct DicomSlicePlace {
    std::size_t below = 0;
    double weight = 0.0;
};

// The source of `slices` in order along the normal, whose images are `shape.extent[0]`
// by `shape.extent[1]` pixels; slice z is read as `places[z]` says. Its ReadSlice
// throws VolumeLoadError naming the image's file when it cannot be read or decoded, or
// holds a value that is not finite.
std::unique_ptr<CubeSource> MakeDicomSliceSource(std::filesystem::path path, VolumeShape shape,
                                                 std::vector<DicomSlice> slices,
                                                 std::vector<DicomSlicePlace> places);
