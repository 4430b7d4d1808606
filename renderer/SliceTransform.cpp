#include "renderer/SliceTransform.h"

#include "renderer/CubeEdge.h"

#include <algorithm>

namespace {

// Eight rows of 512 samples are 32 KiB: the first pass of a block stays in L1.
constexpr int kRowBlock = 8;
// Eight columns are one cache line per row of the gathered block.
constexpr int kColumnBlock = 8;

} // namespace

void SliceTransform::Plan(int width, int height, Complex* slice, PlanRigour rigour,
                          FftPlan& rowPlan) {
    Reset();
    rowPlan.Reset();
    // Blocks of equal size cover the slice with one plan: the largest that divides it.
    const int rowBlock = LargestDivisorUpTo(width, kRowBlock);
    rowPlan = FftPlan::Batch1D(height, rowBlock, 1, height, FftDirection::Backward, slice, rigour);
    m_columns.Plan(width, LargestDivisorUpTo(height, kColumnBlock), FftDirection::Backward, rigour);
    m_width = width;
    m_height = height;
    m_rowBlock = rowBlock;
}

void SliceTransform::Reserve(int workers) {
    m_columns.Reserve(workers);
}

void SliceTransform::Reset() noexcept {
    m_columns.Reset();
    m_width = m_height = m_rowBlock = 0;
}

void SliceTransform::Execute(Complex* slice, const FftPlan& rowPlan, WorkerPool& pool,
                             bool alternateSigns) {
    Execute(slice, rowPlan, pool, alternateSigns, [](int, std::size_t, std::size_t, float) {});
}
