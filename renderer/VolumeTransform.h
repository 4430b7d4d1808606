#pragma once

#include "renderer/ColumnTransform.h"
#include "renderer/Complex.h"
#include "renderer/support/FftPlan.h"
#include "renderer/support/WorkerPool.h"

#include <array>

// The unnormalised forward 3-D transform of an n-cube (element (i, j, k) at
// (i * n + j) * n + k) in place, organised so that planning stays short: a 2-D
// transform of every i-plane with one plan, then the transforms along i on blocks of
// k-columns gathered into per-worker scratch, both passes spread over a worker pool.
// Every plan is made on scratch of at most one plane, never on the cube.
class VolumeTransform {
public:
    // Plans for edge n. Throws std::bad_alloc.
    void Plan(int n, PlanRigour rigour);
    // Makes scratch for `workers` workers. Throws std::bad_alloc.
    void Reserve(int workers);
    // Drops the plans and the scratch.
    void Reset() noexcept;

    // Transforms `cube` in place. Planes i outside firstPlane .. endPlane-1 must be
    // zero (their 2-D pass is skipped). Every result (i, j, k) is multiplied by `factor`,
    // and with alternateSigns also by (-1)^(i + j + k), in double precision and stored
    // as float, as it is stored back. A nonzero `shift` also multiplies by
    // exp(-2 pi i sum_a (index_a - n/2) shift_a / n): the phases that move the volume by
    // shift_a cells along axis a (fractions too) in the centred spectrum. Throws
    // std::bad_alloc (scratch for the workers).
    void Execute(Complex* cube, int firstPlane, int endPlane, WorkerPool& pool, float factor,
                 bool alternateSigns, const std::array<double, 3>& shift = {});

private:
    FftPlan m_planePlan;
    ColumnTransform m_columns;
    int m_n = 0;
};
