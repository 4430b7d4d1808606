#include "renderer/FftPlan.h"

#include <fftw3.h>

#include <new>
#include <utility>

namespace {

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
    fftwf_plan plan =
        fftwf_plan_dft_2d(n0, n1, AsFftw(buffer), AsFftw(buffer), FFTW_BACKWARD, FFTW_ESTIMATE);
    if (plan == nullptr) {
        throw std::bad_alloc();
    }
    return FftPlan(plan);
}

FftPlan FftPlan::Forward3D(int n0, int n1, int n2, Complex* buffer) {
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
