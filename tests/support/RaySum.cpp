/*
 * Projects a volume by marching one ray per pixel and averaging trilinear samples along it. Each
 * ray takes as many steps as the cube has cells along an edge, and samples beyond the volume count
 * as zero. Rows are independent: workers share the read-only voxels and write separate parts of
 * the output.
 */
#include "tests/support/RaySum.h"

#include <cmath>

RaySum::RaySum(std::vector<float> voxels, int n) : m_voxels(std::move(voxels)), m_n(n) {}

float RaySum::At(int x, int y, int z) const {
    // Also covers the upper neighbour of a sample in the last cell, so values fade to zero at the
    // faces instead of wrapping round.
    if (x < 0 || y < 0 || z < 0 || x >= m_n || y >= m_n || z >= m_n) {
        return 0.0f;
    }
    const auto n = static_cast<std::size_t>(m_n);
    return m_voxels[(static_cast<std::size_t>(z) * n + static_cast<std::size_t>(y)) * n +
                    static_cast<std::size_t>(x)];
}

void RaySum::Project(const Vec3& u, const Vec3& v, WorkerPool& pool,
                     std::vector<float>& out) const {
    // The cross product has unit length only when u and v are perpendicular unit vectors; other
    // lengths change the spacing of the samples along the ray.
    const Vec3 w{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float c = 0.5f * static_cast<float>(m_n);
    // Sized before the workers start, since they write into it by index and nothing may reallocate
    // it meanwhile.
    out.assign(static_cast<std::size_t>(m_n) * static_cast<std::size_t>(m_n), 0.0f);
    pool.ForEach(static_cast<std::size_t>(m_n), [&](std::size_t row, int) {
        const float r = static_cast<float>(row) - c;
        for (int i = 0; i < m_n; ++i) {
            const float s = static_cast<float>(i) - c;
            double sum = 0.0;
            for (int step = 0; step < m_n; ++step) {
                const float t = static_cast<float>(step) - c;
                // With u along x and v along y, w is along z and the position is simply (i, row,
                // step), so the pixel is the mean of one z column.
                const float px = c + s * u.x + r * v.x + t * w.x;
                const float py = c + s * u.y + r * v.y + t * w.y;
                const float pz = c + s * u.z + r * v.z + t * w.z;
                // Floor, not truncation, keeps the fraction in 0 to 1 for negative positions:
                // -0.25 gives cell -1 and fraction 0.75, where a cast would give cell 0 and -0.25.
                const float fx0 = std::floor(px);
                const float fy0 = std::floor(py);
                const float fz0 = std::floor(pz);
                const int x0 = static_cast<int>(fx0);
                const int y0 = static_cast<int>(fy0);
                const int z0 = static_cast<int>(fz0);
                const float fx = px - fx0;
                const float fy = py - fy0;
                const float fz = pz - fz0;
                const float c00 = At(x0, y0, z0) * (1 - fx) + At(x0 + 1, y0, z0) * fx;
                const float c10 = At(x0, y0 + 1, z0) * (1 - fx) + At(x0 + 1, y0 + 1, z0) * fx;
                const float c01 = At(x0, y0, z0 + 1) * (1 - fx) + At(x0 + 1, y0, z0 + 1) * fx;
                const float c11 =
                    At(x0, y0 + 1, z0 + 1) * (1 - fx) + At(x0 + 1, y0 + 1, z0 + 1) * fx;
                const float c0 = c00 * (1 - fy) + c10 * fy;
                const float c1 = c01 * (1 - fy) + c11 * fy;
                sum += c0 * (1 - fz) + c1 * fz;
            }
            // The divisor is the full step count, including samples outside the volume.
            out[row * static_cast<std::size_t>(m_n) + static_cast<std::size_t>(i)] =
                static_cast<float>(sum / m_n);
        }
    });
}
