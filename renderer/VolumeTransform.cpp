#include "renderer/VolumeTransform.h"

#include "renderer/CubeEdge.h"
#include "renderer/support/AlignedArray.h"

#include <algorithm>

namespace {

// 32 columns are four cache lines per row of the gathered block: 128 KiB at n = 512.
constexpr int kColumnBlock = 32;

Complex Scaled(const Complex& value, double factor) {
    return Complex{static_cast<float>(static_cast<double>(value.re) * factor),
                   static_cast<float>(static_cast<double>(value.im) * factor)};
}

} // namespace

void VolumeTransform::Plan(int n, PlanRigour rigour) {
    Reset();
    {
        AlignedArray<Complex> plane;
        plane.Allocate(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        m_planePlan = FftPlan::Plane2D(n, n, FftDirection::Forward, plane.get(), rigour);
    }
    // The largest block that divides the edge, so equal blocks cover every row.
    m_columns.Plan(n, LargestDivisorUpTo(n, kColumnBlock), FftDirection::Forward, rigour);
    m_n = n;
}

void VolumeTransform::Reserve(int workers) {
    m_columns.Reserve(workers);
}

void VolumeTransform::Reset() noexcept {
    m_planePlan.Reset();
    m_columns.Reset();
    m_n = 0;
}

void VolumeTransform::Execute(Complex* cube, int firstPlane, int endPlane, WorkerPool& pool,
                              float factor, bool alternateSigns) {
    m_columns.Reserve(pool.ThreadCount());
    const auto n = static_cast<std::size_t>(m_n);
    const std::size_t plane = n * n;
    const int planes = std::max(0, endPlane - firstPlane);
    pool.ForEach(static_cast<std::size_t>(planes), [&](std::size_t item, int) {
        m_planePlan.Execute(cube + (static_cast<std::size_t>(firstPlane) + item) * plane);
    });

    const auto block = static_cast<std::size_t>(m_columns.Block());
    const std::size_t blocksPerRow = n / block;
    const double positive = factor;
    const double negative = -positive;
    pool.ForEach(n * blocksPerRow, [&](std::size_t item, int worker) {
        const std::size_t j = item / blocksPerRow;
        const std::size_t firstK = (item % blocksPerRow) * block;
        m_columns.Run(cube + j * n + firstK, plane, worker, true,
                      [&](std::size_t i, std::size_t offset, const Complex& value) {
                          const bool odd = alternateSigns && ((i + j + firstK + offset) & 1) != 0;
                          return Scaled(value, odd ? negative : positive);
                      });
        StreamFence();
    });
}
