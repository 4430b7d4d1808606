#pragma once

#include "renderer/ColumnTransform.h"
#include "renderer/Complex.h"
#include "renderer/QualityKernel.h"
#include "renderer/support/AlignedArray.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/WorkerPool.h"
#include "util/Vec3.h"

#include <array>
#include <cstddef>
#include <functional>

// The quality mode's spectrum: the volume divided by the kernel's roll-off, padded to
// an m-cube (m = QualityEdge(n)) and transformed real-to-complex, keeping the
// non-negative half of the x frequencies; and the sampling of a central slice from it
// with the four-tap kernel, the other half of the spectrum read as the conjugate
// mirror. Phases are measured from the same voxel as the fast spectrum's (cell n / 2 of
// the power-of-two cube), so both modes show the volume in the same place.
class QualitySpectrum {
public:
    // Reads the next `count` z-slices of the volume, extent[0] * extent[1] floats each,
    // x fastest, into `slices`; may throw (the load then throws it on).
    using SliceReader = std::function<void(float* slices, int count)>;

    // Makes the spectrum, times density / n^3, of a volume of `extent` voxels (each
    // 1 .. n) centred as in the fast mode's cube of edge n and moved by `shift` cells
    // along each axis (fractions too, by phases), on the pool's threads; the
    // result does not depend on their number. Plans are measured (wisdom imported
    // beforehand makes that free). Throws std::bad_alloc, and whatever `read` throws;
    // then holds nothing.
    void Load(int n, const std::array<int, 3>& extent, const SliceReader& read, WorkerPool& pool,
              double density = 1.0, const std::array<double, 3>& shift = {});
    void Release() noexcept;
    explicit operator bool() const noexcept { return static_cast<bool>(m_cube); }

    int Edge() const noexcept { return m_m; }
    int CubeEdge() const noexcept { return m_n; }
    // Bytes a spectrum for cube edge n holds.
    static std::size_t Bytes(int n) noexcept;

    // The spectrum (times 1/n^3) at frequency index (kx, ky, kz) of the m-grid, any
    // integers (periodic), from the half kept.
    Complex At(int kx, int ky, int kz) const noexcept;

    // Samples the half slice of a width x width image (width even) whose pixel (i, j)
    // lies (i - width/2) u + (j - width/2) v from the cube's centre voxel, the pixels as
    // wide as voxels: element (i, j), i in 0 .. width-1 and j in 0 .. width/2, is the
    // spectrum at frequency (s u + j v) / width cycles per voxel, s = i or i - width
    // (whichever lies in -width/2 .. width/2-1), times gain and (-1)^(i+j) (which moves
    // the image's centre to the middle), stored at half[i * rowStride + j]; the rest of
    // each row, up to rowStride, is set to 0. u and v are steps in the fast cube's index
    // per pixel: unit vectors for cubic voxels, longer or shorter along an axis whose
    // spacing differs from the pixel size. With `bandLimited` (steps scaled by a spacing),
    // a sample that lies beyond some axis's Nyquist limit is 0 instead of the wrapped
    // spectrum (see BandLimit.h). Requires a loaded spectrum.
    void SampleHalfSlice(const Vec3& u, const Vec3& v, int width, float gain, Complex* half,
                         std::size_t rowStride, WorkerPool& pool, bool bandLimited = false) const;

private:
    std::size_t RowLength() const noexcept { return static_cast<std::size_t>(m_m) / 2 + 1; }
    void Plan(WorkerPool& pool);
    void FillAndTransformSlices(const float* slices, int firstZ, int count,
                                const std::array<int, 3>& extent, WorkerPool& pool);

    // Element (x, y, z) of the half spectrum at z * m_planeStride + y * RowLength() + x.
    AlignedArray<Complex> m_cube;
    FftPlan m_planePlan;
    ColumnTransform m_columns;
    QualityWeights m_weights;
    // The roll-off to divide out along each axis, by voxel of the volume (the volume's
    // scale 1/n^3 folded into the x table).
    std::array<std::vector<float>, 3> m_deapodise;
    std::array<int, 3> m_origin{};
    std::size_t m_planeStride = 0;
    int m_n = 0;
    int m_m = 0;
};
