// FFTW's planner (plan creation and destruction, wisdom) is not thread-safe, so every
// call into it takes one process-wide lock; executing a plan needs none.

#include "renderer/support/FftPlan.h"

#include <fftw3.h>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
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

// Never destroyed: plans owned by objects of static storage duration are destroyed
// after every function-local static.
std::mutex& PlannerMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

fftwf_complex* AsFftw(Complex* buffer) {
    return reinterpret_cast<fftwf_complex*>(buffer);
}

unsigned Flags(PlanRigour rigour) {
    return rigour == PlanRigour::Measure ? FFTW_MEASURE : FFTW_ESTIMATE;
}

fftwf_plan Checked(fftwf_plan plan) {
    if (plan == nullptr) {
        throw std::bad_alloc();
    }
    return plan;
}

struct FftwFree {
    void operator()(char* text) const { fftwf_free(text); }
};

// The whole of a small text file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : text;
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
    return Plane2D(n0, n1, FFTW_BACKWARD, buffer, PlanRigour::Estimate);
}

FftPlan FftPlan::Forward3D(int n0, int n1, int n2, Complex* buffer) {
    EnsureWorkingMemory(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(Checked(fftwf_plan_dft_3d(n0, n1, n2, AsFftw(buffer), AsFftw(buffer),
                                             FFTW_FORWARD, FFTW_ESTIMATE)));
}

FftPlan FftPlan::Batch1D(int n, int howmany, int stride, int distance, int sign, Complex* buffer,
                         PlanRigour rigour) {
    EnsureWorkingMemory(static_cast<std::size_t>(n) * static_cast<std::size_t>(howmany));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(Checked(fftwf_plan_many_dft(1, &n, howmany, AsFftw(buffer), nullptr, stride,
                                               distance, AsFftw(buffer), nullptr, stride, distance,
                                               sign, Flags(rigour))));
}

FftPlan FftPlan::Plane2D(int n0, int n1, int sign, Complex* buffer, PlanRigour rigour) {
    EnsureWorkingMemory(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(
        Checked(fftwf_plan_dft_2d(n0, n1, AsFftw(buffer), AsFftw(buffer), sign, Flags(rigour))));
}

FftPlan FftPlan::RealForwardPlane2D(int n0, int n1, Complex* buffer, PlanRigour rigour) {
    EnsureWorkingMemory(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1 / 2 + 1));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(Checked(fftwf_plan_dft_r2c_2d(n0, n1, reinterpret_cast<float*>(buffer),
                                                 AsFftw(buffer), Flags(rigour))));
}

FftPlan FftPlan::RealBackwardBatch1D(int n, int howmany, Complex* in, int inDistance, float* out,
                                     int outDistance, PlanRigour rigour) {
    EnsureWorkingMemory(static_cast<std::size_t>(n) * static_cast<std::size_t>(howmany));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(
        Checked(fftwf_plan_many_dft_c2r(1, &n, howmany, AsFftw(in), nullptr, 1, inDistance, out,
                                        nullptr, 1, outDistance, Flags(rigour))));
}

bool FftPlan::ImportWisdom(const std::filesystem::path& path) {
    const std::string text = ReadWholeFile(path);
    if (text.empty()) {
        return false;
    }
    std::lock_guard lock(PlannerMutex());
    return fftwf_import_wisdom_from_string(text.c_str()) != 0;
}

void FftPlan::ExportWisdom(const std::filesystem::path& path) {
    std::string wisdom;
    {
        std::lock_guard lock(PlannerMutex());
        const std::unique_ptr<char, FftwFree> text(fftwf_export_wisdom_to_string());
        if (!text) {
            return;
        }
        wisdom = text.get();
    }
    if (wisdom == ReadWholeFile(path)) {
        return;
    }
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // Written beside the target and renamed over it, so a reader never sees half a file.
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << wisdom;
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ignored);
            return;
        }
    }
    std::filesystem::rename(temporary, path, ignored);
    if (ignored) {
        std::filesystem::remove(temporary, ignored);
    }
}

void FftPlan::Execute(Complex* buffer) const {
    fftwf_execute_dft(m_plan, AsFftw(buffer), AsFftw(buffer));
}

void FftPlan::ExecuteRealForward(Complex* buffer) const {
    fftwf_execute_dft_r2c(m_plan, reinterpret_cast<float*>(buffer), AsFftw(buffer));
}

void FftPlan::ExecuteRealBackward(Complex* in, float* out) const {
    fftwf_execute_dft_c2r(m_plan, AsFftw(in), out);
}

void FftPlan::Reset() noexcept {
    if (m_plan != nullptr) {
        std::lock_guard lock(PlannerMutex());
        fftwf_destroy_plan(m_plan);
        m_plan = nullptr;
    }
}
