#include "renderer/SliceTransform.h"

#include "renderer/CubeEdge.h"

#include <algorithm>

namespace {

// Eight values of i, 512 samples along j each, are 32 KiB: the first pass of a block
// stays in L1.
constexpr int kIBlock = 8;
// Eight values of j are one cache line for each i of the gathered block.
constexpr int kJBlock = 8;

} // namespace

void SliceTransform::Plan(int width, int height, Complex* slice, PlanRigour rigour,
                          FftPlan& alongJPlan) {
    Reset();
    alongJPlan.Reset();
    // Blocks of equal size cover the slice with one plan: the largest that divides it.
    const int iBlock = LargestDivisorUpTo(width, kIBlock);
    alongJPlan = FftPlan::Batch1D(height, iBlock, 1, height, FftDirection::Backward, slice, rigour);
    m_columns.Plan(width, LargestDivisorUpTo(height, kJBlock), FftDirection::Backward, rigour);
    m_width = width;
    m_height = height;
    m_iBlock = iBlock;
}

void SliceTransform::Reserve(int workers) {
    m_columns.Reserve(workers);
}

void SliceTransform::Reset() noexcept {
    m_columns.Reset();
    m_width = m_height = m_iBlock = 0;
}

void SliceTransform::Execute(Complex* slice, const FftPlan& alongJPlan, WorkerPool& pool,
                             bool alternateSigns) {
    Execute(slice, alongJPlan, pool, alternateSigns, [](int, std::size_t, std::size_t, float) {});
}
