#pragma once

#include "renderer/ColumnTransform.h"
#include "renderer/Complex.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/WorkerPool.h"

#include <cstddef>

// The unnormalised backward 2-D transform of a width x height slice (column i, row j
// at i * height + j) in place, in two passes spread over a worker pool: along the
// contiguous rows in blocks of rows, then along the columns in blocks gathered into
// scratch. Blocks have a fixed size, so the result does not depend on the thread count.
class SliceTransform {
public:
    // Plans for the slice at `slice`, whose contents measuring destroys; `rowPlan`
    // receives the plan of the first pass. Throws std::bad_alloc.
    void Plan(int width, int height, Complex* slice, PlanRigour rigour, FftPlan& rowPlan);
    // Makes scratch for `workers` workers. Throws std::bad_alloc.
    void Reserve(int workers);
    void Reset() noexcept;
    bool IsPlanned() const noexcept { return m_width > 0; }

    // Transforms `slice` with the plans made by Plan. With alternateSigns, result (i, j)
    // is multiplied by (-1)^(i + j) as it is stored. Throws std::bad_alloc only when the
    // pool has more workers than scratch was reserved for and more cannot be had.
    void Execute(Complex* slice, const FftPlan& rowPlan, WorkerPool& pool, bool alternateSigns);
    // The same, and calls onResult(worker, i, j, real part) for every result as it is
    // stored, on the worker that stored it; each (i, j) once.
    template <typename OnResult>
    void Execute(Complex* slice, const FftPlan& rowPlan, WorkerPool& pool, bool alternateSigns,
                 OnResult&& onResult) {
        m_columns.Reserve(pool.ThreadCount());
        const auto height = static_cast<std::size_t>(m_height);
        const auto rowBlock = static_cast<std::size_t>(m_rowBlock);
        pool.ForEach(static_cast<std::size_t>(m_width / m_rowBlock), [&](std::size_t item, int) {
            rowPlan.Execute(slice + item * rowBlock * height);
        });

        const auto block = static_cast<std::size_t>(m_columns.Block());
        pool.ForEach(height / block, [&](std::size_t item, int worker) {
            // Block `item` holds rows j = firstJ .. firstJ + block - 1 of every column i.
            const std::size_t firstJ = item * block;
            m_columns.Run(slice + firstJ, height, worker, false,
                          [&](std::size_t i, std::size_t offset, const Complex& value) {
                              const std::size_t j = firstJ + offset;
                              const bool flip = alternateSigns && ((i + j) & 1) != 0;
                              const Complex result = flip ? Complex{-value.re, -value.im} : value;
                              onResult(worker, i, j, result.re);
                              return result;
                          });
        });
    }

private:
    ColumnTransform m_columns;
    int m_width = 0;
    int m_height = 0;
    int m_rowBlock = 0;
};
