/*
 * Computes a forward 3-D Fourier transform of a cube in two passes: a 2-D transform of each
 * i-plane in the given range, then transforms along i on blocks of neighbouring k-columns. Plan
 * must succeed before Execute, because it makes both plans and records the edge that Execute
 * indexes with. Scale, alternating sign and shift phases are applied as the second pass stores its
 * results, which saves a third walk over the cube.
 */
#include "renderer/VolumeTransform.h"

#include "renderer/CubeEdge.h"
#include "renderer/support/AlignedArray.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

// 32 columns are four cache lines per row of the gathered block: 128 KiB at n = 512.
constexpr int kColumnBlock = 32;

Complex Scaled(const Complex& value, double factor) {
    return Complex{static_cast<float>(static_cast<double>(value.re) * factor),
                   static_cast<float>(static_cast<double>(value.im) * factor)};
}

using Phases = std::vector<std::complex<double>>;

// exp(-2 pi i (index - n/2) shift / n) for every index of an axis.
Phases ShiftPhases(std::size_t n, double shift) {
    Phases phases(n);
    const std::size_t halfIndex = n / 2; // the centred index, rounded down for odd n
    const auto half = static_cast<double>(halfIndex);
    for (std::size_t index = 0; index < n; ++index) {
        // With n = 4 and shift = 1, index 0 gives -0.5 turns and a phase of -1; index 2 gives 0
        // turns and a phase of 1.
        const double turns = (static_cast<double>(index) - half) * shift / static_cast<double>(n);
        phases[index] = std::polar(1.0, -2.0 * M_PI * turns);
    }
    return phases;
}

} // namespace

void VolumeTransform::Plan(int n, PlanRigour rigour) {
    // Resetting first and setting m_n last leaves the edge at 0 if planning throws.
    Reset();
    {
        // Measured planning overwrites its buffer, so it gets this scratch plane, which is freed
        // before the columns are planned.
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
                              float factor, bool alternateSigns,
                              const std::array<double, 3>& shift) {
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
    const bool shifted = shift[0] != 0.0 || shift[1] != 0.0 || shift[2] != 0.0;
    // The 3-D phase is a product of one factor per axis, so three tables of n entries replace a
    // sine and cosine per element.
    const std::array<Phases, 3> phases =
        shifted ? std::array<Phases, 3>{ShiftPhases(n, shift[0]), ShiftPhases(n, shift[1]),
                                        ShiftPhases(n, shift[2])}
                : std::array<Phases, 3>{};
    pool.ForEach(n * blocksPerRow, [&](std::size_t item, int worker) {
        // For n = 100 and blocks of 25 there are 4 items per row, so item 6 is j = 1, firstK = 50.
        // No two items share an element.
        const std::size_t j = item / blocksPerRow;
        const std::size_t firstK = (item % blocksPerRow) * block;
        m_columns.Run(
            cube + j * n + firstK, plane, worker, true,
            [&](std::size_t i, std::size_t offset, const Complex& value) {
                const std::size_t k = firstK + offset;
                const bool odd = alternateSigns && ((i + j + k) & 1) != 0;
                if (!shifted) {
                    return Scaled(value, odd ? negative : positive);
                }
                const std::complex<double> moved = std::complex<double>(value.re, value.im) *
                                                   (odd ? negative : positive) *
                                                   (phases[0][i] * phases[1][j]) * phases[2][k];
                return Complex{static_cast<float>(moved.real()), static_cast<float>(moved.imag())};
            });
        // Streamed stores must be visible before the pool reports the job finished.
        StreamFence();
    });
}
