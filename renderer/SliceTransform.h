#pragma once

#include "renderer/ColumnTransform.h"
#include "renderer/Complex.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/WorkerPool.h"

#include <cstddef>

// The unnormalised backward 2-D transform of a width x height slice (sample (i, j) at
// i * height + j) in place, in two passes spread over a worker pool: first along j,
// where the samples are contiguous, for a block of consecutive i at a time; then along
// i, gathering a block of consecutive j into scratch. Blocks have a fixed size, so the
// result does not depend on the thread count.
class SliceTransform {
public:
    // Plans for the slice at `slice`, whose contents measuring destroys; `alongJPlan`
    // receives the plan of the first pass. Throws std::bad_alloc.
    void Plan(int width, int height, Complex* slice, PlanRigour rigour, FftPlan& alongJPlan);
    // Makes scratch for `workers` workers. Throws std::bad_alloc.
    void Reserve(int workers);
    // Drops the plans; IsPlanned() is then false.
    void Reset() noexcept;
    // True between a successful Plan and the next Reset.
    bool IsPlanned() const noexcept { return m_width > 0; }

    // Transforms `slice` with the plans made by Plan. With alternateSigns, result (i, j)
    // is multiplied by (-1)^(i + j) as it is stored. Throws std::bad_alloc only when the
    // pool has more workers than scratch was reserved for and more cannot be had.
    void Execute(Complex* slice, const FftPlan& alongJPlan, WorkerPool& pool, bool alternateSigns);

    // The same, and calls onResult(worker, i, j, real part) for every result as it is
    // stored, on the worker that stored it; each (i, j) once.
    template <typename OnResult>
    void Execute(Complex* slice, const FftPlan& alongJPlan, WorkerPool& pool, bool alternateSigns,
                 OnResult&& onResult) {
        m_columns.Reserve(pool.ThreadCount());
        const auto height = static_cast<std::size_t>(m_height);
        const auto iBlock = static_cast<std::size_t>(m_iBlock);
        pool.ForEach(static_cast<std::size_t>(m_width / m_iBlock), [&](std::size_t item, int) {
            alongJPlan.Execute(slice + item * iBlock * height);
        });

        const auto block = static_cast<std::size_t>(m_columns.Block());
        pool.ForEach(height / block, [&](std::size_t item, int worker) {
            // Block `item` holds j = firstJ .. firstJ + block - 1 for every i.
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
    int m_iBlock = 0;
};
