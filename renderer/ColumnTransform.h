#pragma once

#include "renderer/support/AlignedArray.h"
#include "renderer/Complex.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/StreamingStore.h"

#include <cstddef>

// 1-D transforms along the slow axis of a 2-D array, a block of adjacent columns at a
// time: the block is copied into a small scratch of its own worker (rows x block,
// interleaved), transformed there by one batched plan and copied back. Read in place,
// a column of a power-of-two-strided array would fall into a handful of cache sets;
// copied, every transform works in cache, and every block goes through the same plan,
// so a result never depends on which worker computed it.
class ColumnTransform {
public:
    // Plans transforms of length `rows` over `block` interleaved columns in `direction`,
    // and makes scratch for one worker. Throws std::bad_alloc.
    void Plan(int rows, int block, FftDirection direction, PlanRigour rigour);
    // Makes scratch for workers 0 .. workers-1. Throws std::bad_alloc.
    void Reserve(int workers);
    // Drops the plan and the scratch.
    void Reset() noexcept;

    // The planned length, columns per block, and workers with scratch.
    int Rows() const noexcept { return m_rows; }
    int Block() const noexcept { return m_block; }
    int Workers() const noexcept { return m_workers; }

    // Transforms the Block() columns that start at `first`, element (row r, column c)
    // being first[r * rowStride + c], and stores post(r, c, result) back, with
    // streaming stores when `streaming` (then the caller fences, see StreamingStore.h).
    // Requires a plan and worker < Workers(); runs concurrently with other workers' blocks.
    template <typename Post>
    void Run(Complex* first, std::size_t rowStride, int worker, bool streaming, Post&& post) {
        Complex* scratch = m_scratch.get() + static_cast<std::size_t>(worker) * m_workerStride;
        const auto rows = static_cast<std::size_t>(m_rows);
        const auto block = static_cast<std::size_t>(m_block);
        // Rows far apart defeat the hardware prefetcher: ask for a few rows ahead.
        constexpr std::size_t kAhead = 8;
        for (std::size_t r = 0; r < rows; ++r) {
            if (r + kAhead < rows) {
                const char* ahead = reinterpret_cast<const char*>(first + (r + kAhead) * rowStride);
                for (std::size_t byte = 0; byte < block * sizeof(Complex); byte += 64) {
                    __builtin_prefetch(ahead + byte);
                }
            }
            const Complex* in = first + r * rowStride;
            Complex* out = scratch + r * block;
            for (std::size_t c = 0; c < block; ++c) {
                out[c] = in[c];
            }
        }
        m_plan.Execute(scratch);
        for (std::size_t r = 0; r < rows; ++r) {
            const Complex* in = scratch + r * block;
            Complex* out = first + r * rowStride;
            if (streaming) {
                for (std::size_t c = 0; c < block; ++c) {
                    StreamStore(out + c, post(r, c, in[c]));
                }
            } else {
                for (std::size_t c = 0; c < block; ++c) {
                    out[c] = post(r, c, in[c]);
                }
            }
        }
    }

private:
    FftPlan m_plan;
    AlignedArray<Complex> m_scratch;
    int m_rows = 0;
    int m_block = 0;
    int m_workers = 0;
    std::size_t m_workerStride = 0;
};
