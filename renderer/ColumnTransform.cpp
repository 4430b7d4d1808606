/*
 * Plans the block transform and manages the workers' scratch. Plan reserves the first worker's
 * share before planning on it; Reserve only ever grows.
 */
#include "renderer/ColumnTransform.h"

void ColumnTransform::Plan(int rows, int block, FftDirection direction, PlanRigour rigour) {
    Reset();
    m_rows = rows;
    m_block = block;
    // Whole cache lines per worker, plus one, so neighbours never share a line.
    const std::size_t elements = static_cast<std::size_t>(rows) * static_cast<std::size_t>(block);
    // Eight 8-byte elements fill a 64-byte line: 4 rows of 3 columns are 12 elements, rounded up
    // to 16, plus 8 makes 24.
    m_workerStride = (elements + 7) / 8 * 8 + 8;
    Reserve(1);
    m_plan = FftPlan::Batch1D(rows, block, block, 1, direction, m_scratch.get(), rigour);
}

void ColumnTransform::Reserve(int workers) {
    if (workers <= m_workers) {
        return;
    }
    AlignedArray<Complex> scratch;
    scratch.Allocate(m_workerStride * static_cast<std::size_t>(workers));
    m_scratch = std::move(scratch);
    m_workers = workers;
}

void ColumnTransform::Reset() noexcept {
    m_plan.Reset();
    m_scratch.Release();
    m_rows = m_block = m_workers = 0;
    m_workerStride = 0;
}
