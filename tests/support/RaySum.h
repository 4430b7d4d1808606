#pragma once

#include "renderer/support/WorkerPool.h"
#include "util/Vec3.h"

#include <cstdint>
#include <vector>

// What one would write without the frequency domain: for every pixel of an N x N view,
// N trilinear samples one cell apart along the viewing direction through the volume,
// summed and divided by N, rows shared out over a worker pool.
class RaySum {
public:
    // The volume as it lies in the file: n^3 values, x fastest.
    RaySum(std::vector<float> voxels, int n);

    // Projects along u x v; pixel (i, j) is the ray through the cube's centre offset by
    // (i - n/2) along u and (j - n/2) along v. `out` receives n * n values, row j at j * n.
    void Project(const Vec3& u, const Vec3& v, WorkerPool& pool, std::vector<float>& out) const;

private:
    float At(int x, int y, int z) const;

    std::vector<float> m_voxels;
    int m_n;
};
