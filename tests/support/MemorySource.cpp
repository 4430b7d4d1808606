/*
 * Serves slices computed on demand from a function instead of a file. Each request is logged, then
 * either fails or fills the caller's buffer.
 */
#include "tests/support/MemorySource.h"

#include "renderer/VolumeLoadError.h"

MemorySource::MemorySource(std::filesystem::path path, VolumeShape shape, FloatVoxelFunction voxel)
    : m_path(std::move(path)), m_shape(std::move(shape)), m_voxel(std::move(voxel)) {}

void MemorySource::ReadSlice(std::int64_t z, float* voxels) {
    // Logged before the failure test, so the slice that fails also appears in SlicesRead.
    m_read.push_back(z);
    if (z == m_failAt) {
        throw VolumeLoadError(m_path, "\"" + m_path.filename().string() + "\" ended at slice " +
                                          std::to_string(z));
    }
    const auto nx = static_cast<int>(m_shape.extent[0]);
    const auto ny = static_cast<int>(m_shape.extent[1]);
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            // The buffer must hold nx * ny floats, x fastest: with nx = 4, voxel (1, 2) lands at 2
            // * 4 + 1 = 9.
            voxels[static_cast<std::size_t>(y) * static_cast<std::size_t>(nx) +
                   static_cast<std::size_t>(x)] = m_voxel(x, y, static_cast<int>(z));
        }
    }
}

VolumeShape ShapeOf(int x, int y, int z, double sx, double sy, double sz) {
    VolumeShape shape;
    shape.extent = {x, y, z};
    shape.spacing = {sx, sy, sz};
    return shape;
}
