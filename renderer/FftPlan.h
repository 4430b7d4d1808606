#pragma once

#include "renderer/Complex.h"

struct fftwf_plan_s;

// Owns one FFTW single-precision plan for an in-place complex transform.
// Non-copyable: every plan is destroyed exactly once, by its owner.
class FftPlan {
public:
    FftPlan() = default;
    ~FftPlan();
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;
    FftPlan(FftPlan&& other) noexcept;
    FftPlan& operator=(FftPlan&& other) noexcept;

    // Plans the unnormalised backward (+1) 2-D transform of an n0 x n1 row-major
    // array, in place on `buffer`, with estimated planning (the buffer is not touched).
    // Throws std::bad_alloc when FFTW cannot make the plan.
    static FftPlan Backward2D(int n0, int n1, Complex* buffer);

    // Plans the unnormalised forward (-1) 3-D transform of an n0 x n1 x n2 row-major
    // array, in place on `buffer`, with estimated planning. Throws std::bad_alloc.
    static FftPlan Forward3D(int n0, int n1, int n2, Complex* buffer);

    // Runs the transform in place on `buffer`, which must have the planned size
    // and at least the alignment of the buffer the plan was made on.
    void Execute(Complex* buffer) const;

    void Reset() noexcept;
    explicit operator bool() const noexcept { return m_plan != nullptr; }

private:
    explicit FftPlan(fftwf_plan_s* plan) : m_plan(plan) {}
    fftwf_plan_s* m_plan = nullptr;
};
