#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The rescale of a volume whose images each have their own: the smallest and largest
// slope and intercept.
struct RescaleRange {
    std::array<double, 2> slope{};
    std::array<double, 2> intercept{};
};

// How a volume's cube is sized, from its shape.
enum class CubeRule {
    // The smallest even edge with no prime factor above 7 that holds every side of the
    // volume in pixels of its finest spacing; binned to fit the memory unless full
    // resolution is asked for.
    SmoothBinned,
    // The smallest power of two that holds every extent, the volume loaded whole or
    // refused, never binned: the .dat rule, which keeps every .dat image as it has
    // always been.
    PowerOfTwoWhole,
};

// What a volume reader tells the renderer before any voxel is read: enough to size the
// cube, check the memory and place the volume, so that a file can be refused before
// anything of the volume on screen is released.
struct VolumeShape {
    // Voxels along the file's x (fastest), y and z axes; each at least 1.
    std::array<std::int64_t, 3> extent{};
    // Distance between voxel centres along each axis, in the file's units (mm for
    // medical formats); 1 where the file states none.
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    // Direction of each file axis in patient space (LPS: +x left, +y posterior, +z
    // superior), unit vectors as columns: orientation[row][axis]. Absent for files that
    // state no orientation.
    std::optional<std::array<std::array<double, 3>, 3>> orientation;
    // A line for the user about what was left out, e.g. "the first of 4 volumes"; empty
    // when the whole file is read.
    std::string note;
    // The file's format and the type of its stored values, as the user would name them
    // ("NIfTI-1", "int16"); empty where the reader does not say.
    std::string format;
    std::string dataType;
    // Physical value = stored value * rescaleSlope + rescaleIntercept; ReadSlice has
    // applied it already.
    double rescaleSlope = 1.0;
    double rescaleIntercept = 0.0;
    // Where the rescale differs between images, its range; the values above are then the
    // first image's.
    std::optional<RescaleRange> rescaleRange;
    // The smallest and largest physical value, where the file states them.
    std::optional<std::array<double, 2>> valueRange;
    // The imaging modality as the file names it ("CT", "MR", ...); empty when unknown.
    // CT volumes in Hounsfield units are converted to attenuation on loading.
    std::string modality;
    CubeRule cubeRule = CubeRule::SmoothBinned;
};

// A volume that the renderer reads slice by slice into its cube, so that no second full
// copy of the voxels is ever held. Implemented by the readers of each file format.
class CubeSource {
public:
    CubeSource() = default;
    virtual ~CubeSource() = default;
    CubeSource(const CubeSource&) = delete;
    CubeSource& operator=(const CubeSource&) = delete;

    // The file (or folder) the voxels come from, for messages.
    virtual const std::filesystem::path& Path() const = 0;
    virtual const VolumeShape& Shape() const = 0;
    // Writes slice z (0 <= z < extent[2]) as extent[0] * extent[1] floats, x fastest,
    // rescaled to the file's physical values. Slices are asked for in increasing z.
    // Throws VolumeLoadError when the file turns out shorter or its data unreadable.
    virtual void ReadSlice(std::int64_t z, float* voxels) = 0;
};
