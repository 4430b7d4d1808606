#pragma once

#include "renderer/Complex.h"

#include <filesystem>
#include <string>

struct fftwf_plan_s;

// How a plan is chosen: by FFTW's estimate (the buffer is not touched), or by timing
// candidates on the buffer (which overwrites it), unless wisdom already holds one.
enum class PlanRigour { Estimate, Measure };

// The sign of a transform's exponent: Forward is e^(-2 pi i jk/n), Backward e^(+2 pi i jk/n).
// Neither is normalised.
enum class FftDirection { Forward, Backward };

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

    // Plans `howmany` unnormalised 1-D transforms of length n in place on `buffer`:
    // transform t reads elements t * distance + e * stride, e = 0 .. n-1. Measuring
    // overwrites `buffer`. Throws std::bad_alloc.
    static FftPlan Batch1D(int n, int howmany, int stride, int distance, FftDirection direction,
                           Complex* buffer, PlanRigour rigour);

    // Plans the unnormalised forward real-to-complex 2-D transform of an n0 x n1 real
    // array in place on `buffer`: real rows padded to n1 / 2 + 1 complex elements, which
    // receive the non-negative half of the last axis' frequencies. Measuring overwrites
    // `buffer`. Throws std::bad_alloc.
    static FftPlan RealForwardPlane2D(int n0, int n1, Complex* buffer, PlanRigour rigour);

    // Plans `howmany` unnormalised backward complex-to-real 1-D transforms of length n,
    // out of place: transform t reads n / 2 + 1 elements from in + t * inDistance and
    // writes n floats to out + t * outDistance; it destroys its input. Measuring
    // overwrites both buffers. Throws std::bad_alloc.
    static FftPlan RealBackwardBatch1D(int n, int howmany, Complex* in, int inDistance, float* out,
                                       int outDistance, PlanRigour rigour);

    // Plans one unnormalised 2-D transform of an n0 x n1 row-major array in place on
    // `buffer`. Measuring overwrites `buffer`. Throws std::bad_alloc.
    static FftPlan Plane2D(int n0, int n1, FftDirection direction, Complex* buffer,
                           PlanRigour rigour);

    // Adds the plans recorded in the wisdom file at `path` to the planner's memory,
    // after checking the file (WisdomFile.h) and its text (WisdomText.h). Returns why
    // the file was ignored, in a few words; empty when it was read or is missing.
    static std::string ImportWisdom(const std::filesystem::path& path);
    // Writes everything the planner has learnt to `path` (creating its folder), all
    // at once or not at all, when it differs from the plans the file holds (or the
    // file is not valid wisdom). Reports no error: wisdom only saves time.
    static void ExportWisdom(const std::filesystem::path& path);

    // Runs the transform in place on `buffer`, which must have the planned size and
    // layout and the same 16-byte alignment as the buffer the plan was made on. Safe to
    // call from several threads at once, each on its own buffer.
    void Execute(Complex* buffer) const;

    // Runs a RealForwardPlane2D plan in place on `buffer` (same size and alignment).
    void ExecuteRealForward(Complex* buffer) const;
    // Runs a RealBackwardBatch1D plan from `in` to `out` (same layout and alignment).
    void ExecuteRealBackward(Complex* in, float* out) const;

    // Destroys the plan; the object then holds none.
    void Reset() noexcept;
    // True while a plan is held.
    explicit operator bool() const noexcept { return m_plan != nullptr; }

private:
    explicit FftPlan(fftwf_plan_s* plan) : m_plan(plan) {}
    fftwf_plan_s* m_plan = nullptr;
};
