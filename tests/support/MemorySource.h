#pragma once

// A CubeSource whose voxels come from a function, for renderer tests: it records the
// slices it was asked for and can be made to fail at a given slice.

#include "renderer/CubeSource.h"

#include <functional>
#include <vector>

using FloatVoxelFunction = std::function<float(int x, int y, int z)>;

class MemorySource : public CubeSource {
public:
    MemorySource(std::filesystem::path path, VolumeShape shape, FloatVoxelFunction voxel);

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }
    // Throws VolumeLoadError at the slice set by FailAtSlice.
    void ReadSlice(std::int64_t z, float* voxels) override;

    void FailAtSlice(std::int64_t z) { m_failAt = z; }
    // The slices read so far, in the order they were asked for.
    const std::vector<std::int64_t>& SlicesRead() const { return m_read; }

private:
    std::filesystem::path m_path;
    VolumeShape m_shape;
    FloatVoxelFunction m_voxel;
    std::int64_t m_failAt = -1;
    std::vector<std::int64_t> m_read;
};

// A shape with the given extents and spacing and no orientation.
VolumeShape ShapeOf(int x, int y, int z, double sx = 1.0, double sy = 1.0, double sz = 1.0);
