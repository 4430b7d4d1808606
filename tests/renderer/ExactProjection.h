#pragma once

// What a perfect Fourier renderer shows: the exact 3-D DFT of the voxels evaluated on the
// view's slice points by a direct sum in double, then the exact inverse 2-D DFT. Slow
// (voxels x pixels), for small volumes only.

#include "tests/support/VolumeFiles.h"
#include "util/Vec3.h"

#include <vector>

struct VoxelVolume {
    int dimX = 0;
    int dimY = 0;
    int dimZ = 0;
    // The power-of-two cube edge the renderer pads to.
    int n = 0;
    std::vector<double> values; // x fastest
    VoxelFunction voxel;

    VoxelVolume(int x, int y, int z, VoxelFunction function);
    double At(int x, int y, int z) const;
    // Where voxel 0 of an axis of `extent` voxels lies from the cube's centre voxel.
    int CentreOffset(int extent) const { return (n - extent) / 2 - n / 2; }
    // The voxel's offset from the cube's centre voxel along each axis.
    double OffsetX(int x) const { return x + CentreOffset(dimX); }
    double OffsetY(int y) const { return y + CentreOffset(dimY); }
    double OffsetZ(int z) const { return z + CentreOffset(dimZ); }
    double Sum() const;
};

// The width x width image (element i * width + j for pixel column i, row j) whose pixel
// (i, j) lies (i - width/2) u + (j - width/2) v from the centre voxel, on the renderer's
// scale: (1/n) times the line sum.
std::vector<double> ExactProjection(const VoxelVolume& volume, const Vec3& u, const Vec3& v,
                                    int width);
