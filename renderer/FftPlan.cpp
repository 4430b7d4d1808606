#include "renderer/FftPlan.h"

#include <fftw3.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

void* volatile g_workingMemoryProbe = nullptr;

// FFTW ends the process when one of its own allocations fails, during planning or
// while a plan runs. So before a plan is made, more than the working memory it may
// take (its tables and buffers stay well under two planes of the array) is obtained
// and given straight back; when it is not there, that is a std::bad_alloc like any
// other shortage. The block is never touched, so the probe costs two system calls.
void EnsureWorkingMemory(std::size_t planeElements) {
    const std::size_t bytes = (std::size_t{4} << 20) + 2 * planeElements * sizeof(Complex);
    g_workingMemoryProbe = std::malloc(bytes);
    if (g_workingMemoryProbe == nullptr) {
        throw std::bad_alloc();
    }
    std::free(g_workingMemoryProbe);
    g_workingMemoryProbe = nullptr;
}

fftwf_complex* AsFftw(Complex* buffer) {
    return reinterpret_cast<fftwf_complex*>(buffer);
}

} // namespace

FftPlan::~FftPlan() {
    Reset();
}

FftPlan::FftPlan(FftPlan&& other) noexcept : m_plan(std::exchange(other.m_plan, nullptr)) {}

FftPlan& FftPlan::operator=(FftPlan&& other) noexcept {
    if (this != &other) {
        Reset();
        m_plan = std::exchange(other.m_plan, nullptr);
    }
    return *this;
}

FftPlan FftPlan::Backward2D(int n0, int n1, Complex* buffer) {
    EnsureWorkingMemory(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1));
    fftwf_plan plan =
        fftwf_plan_dft_2d(n0, n1, AsFftw(buffer), AsFftw(buffer), FFTW_BACKWARD, FFTW_ESTIMATE);
    if (plan == nullptr) {
        throw std::bad_alloc();
    }
    return FftPlan(plan);
}

FftPlan FftPlan::Forward3D(int n0, int n1, int n2, Complex* buffer) {
    EnsureWorkingMemory(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2));
    fftwf_plan plan =
        fftwf_plan_dft_3d(n0, n1, n2, AsFftw(buffer), AsFftw(buffer), FFTW_FORWARD, FFTW_ESTIMATE);
    if (plan == nullptr) {
        throw std::bad_alloc();
    }
    return FftPlan(plan);
}

void FftPlan::Execute(Complex* buffer) const {
    fftwf_execute_dft(m_plan, AsFftw(buffer), AsFftw(buffer));
}

void FftPlan::Reset() noexcept {
    if (m_plan != nullptr) {
        fftwf_destroy_plan(m_plan);
        m_plan = nullptr;
    }
}
