#include "renderer/HalfSliceTransform.h"

namespace {

// Eight columns are one cache line per row of the gathered block; the half rows are
// padded to whole blocks.
constexpr int kColumnBlock = 8;
constexpr int kRowBlock = 8;

} // namespace

void HalfSliceTransform::Plan(int width, int workers) {
    Reset();
    const auto w = static_cast<std::size_t>(width);
    const std::size_t stride = (w / 2 + 1 + kColumnBlock - 1) / kColumnBlock * kColumnBlock;
    int rowBlock = kRowBlock;
    while (width % rowBlock != 0) {
        rowBlock /= 2;
    }
    m_half.Allocate(w * stride);
    m_image.Allocate(w * w);
    m_columns.Plan(width, kColumnBlock, FftDirection::Backward, PlanRigour::Measure);
    m_columns.Reserve(workers);
    m_rowPlan =
        FftPlan::RealBackwardBatch1D(width, rowBlock, m_half.get(), static_cast<int>(stride),
                                     m_image.get(), width, PlanRigour::Measure);
    m_rowStride = stride;
    m_width = width;
    m_rowBlock = rowBlock;
}

void HalfSliceTransform::Reset() noexcept {
    m_rowPlan.Reset();
    m_columns.Reset();
    m_half.Release();
    m_image.Release();
    m_rowStride = 0;
    m_width = m_rowBlock = 0;
}
