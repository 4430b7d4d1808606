#pragma once

#include "renderer/ColumnTransform.h"
#include "renderer/Complex.h"
#include "renderer/support/AlignedArray.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/WorkerPool.h"

#include <cstddef>

// The backward 2-D transform of a Hermitian width x width slice of which only the half
// j = 0 .. width/2 is held (element (i, j) at i * RowStride() + j), to the real
// width x width image (element (i, j) at i * width + j): complex transforms along i on
// blocks of columns gathered into scratch, then complex-to-real transforms along j on
// blocks of rows. Blocks have a fixed size, so results do not depend on the thread count.
class HalfSliceTransform {
public:
    // Plans for an even width and allocates the half slice and the image. Throws
    // std::bad_alloc.
    void Plan(int width, int workers);
    void Reset() noexcept;
    bool IsPlanned() const noexcept { return m_width > 0; }

    int Width() const noexcept { return m_width; }
    std::size_t RowStride() const noexcept { return m_rowStride; }
    Complex* Half() noexcept { return m_half.get(); }
    const float* Image() const noexcept { return m_image.get(); }

    // Transforms Half() (destroying it) into Image() and calls onRow(worker, i, values)
    // for every image row i (values[j], j = 0 .. width-1) once it is complete, on the
    // worker that made it. Throws std::bad_alloc only when the pool has more workers
    // than scratch was reserved for and more cannot be had.
    template <typename OnRow> void Execute(WorkerPool& pool, OnRow&& onRow) {
        m_columns.Reserve(pool.ThreadCount());
        Complex* half = m_half.get();
        const std::size_t stride = m_rowStride;
        const auto block = static_cast<std::size_t>(m_columns.Block());
        pool.ForEach(stride / block, [&](std::size_t item, int worker) {
            m_columns.Run(half + item * block, stride, worker, false,
                          [](std::size_t, std::size_t, const Complex& value) { return value; });
        });
        const auto width = static_cast<std::size_t>(m_width);
        const auto rows = static_cast<std::size_t>(m_rowBlock);
        float* image = m_image.get();
        pool.ForEach(width / rows, [&](std::size_t item, int worker) {
            const std::size_t i0 = item * rows;
            m_rowPlan.ExecuteRealBackward(half + i0 * stride, image + i0 * width);
            for (std::size_t i = i0; i < i0 + rows; ++i) {
                onRow(worker, i, image + i * width);
            }
        });
    }

private:
    ColumnTransform m_columns;
    FftPlan m_rowPlan;
    AlignedArray<Complex> m_half;
    AlignedArray<float> m_image;
    std::size_t m_rowStride = 0;
    int m_width = 0;
    int m_rowBlock = 0;
};
