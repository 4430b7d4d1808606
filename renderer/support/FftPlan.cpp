// FFTW's planner (plan creation and destruction, wisdom) is not thread-safe, so every
// call into it takes one process-wide lock; executing a plan needs none.

#include "renderer/support/FftPlan.h"

#include "renderer/support/WisdomFile.h"
#include "renderer/support/WisdomText.h"

#include <fftw3.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace {

void* volatile g_workingMemoryProbe = nullptr;

// FFTW ends the process when one of its own allocations fails. So before a plan is
// made, more than the working memory planning may take (its tables stay well under
// two planes of the array) is obtained and given straight back; when it is not
// there, that is a std::bad_alloc like any other shortage. The block is never
// touched, so the probe costs two system calls. Running a plan allocates nothing
// (kAllocateNothingWhileRunning), so nothing is left to fail once planning is done.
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

// FFTW's buffered solvers allocate their buffers at every execution, on the thread
// that runs the plan, where a failed allocation cannot be refused but only end the
// process (and a worker's first allocation reserves a whole arena). Without them no
// plan of ours allocates while it runs, at little cost in speed.
constexpr unsigned kAllocateNothingWhileRunning = FFTW_NO_BUFFERING;

int Sign(FftDirection direction) {
    return direction == FftDirection::Forward ? FFTW_FORWARD : FFTW_BACKWARD;
}

unsigned Flags(PlanRigour rigour) {
    return (rigour == PlanRigour::Measure ? FFTW_MEASURE : FFTW_ESTIMATE) |
           kAllocateNothingWhileRunning;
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

// What FFTW has learnt, in the canonical form; false when it cannot be exported.
bool ExportedWisdom(WisdomText& wisdom) {
    std::lock_guard lock(PlannerMutex());
    const std::unique_ptr<char, FftwFree> text(fftwf_export_wisdom_to_string());
    return text && ParseWisdom(text.get(), wisdom).empty();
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
    return Plane2D(n0, n1, FftDirection::Backward, buffer, PlanRigour::Estimate);
}

FftPlan FftPlan::Forward3D(int n0, int n1, int n2, Complex* buffer) {
    EnsureWorkingMemory(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(Checked(fftwf_plan_dft_3d(n0, n1, n2, AsFftw(buffer), AsFftw(buffer),
                                             FFTW_FORWARD, Flags(PlanRigour::Estimate))));
}

FftPlan FftPlan::Batch1D(int n, int howmany, int stride, int distance, FftDirection direction,
                         Complex* buffer, PlanRigour rigour) {
    EnsureWorkingMemory(static_cast<std::size_t>(n) * static_cast<std::size_t>(howmany));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(Checked(fftwf_plan_many_dft(1, &n, howmany, AsFftw(buffer), nullptr, stride,
                                               distance, AsFftw(buffer), nullptr, stride, distance,
                                               Sign(direction), Flags(rigour))));
}

FftPlan FftPlan::Plane2D(int n0, int n1, FftDirection direction, Complex* buffer,
                         PlanRigour rigour) {
    EnsureWorkingMemory(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1));
    std::lock_guard lock(PlannerMutex());
    return FftPlan(Checked(
        fftwf_plan_dft_2d(n0, n1, AsFftw(buffer), AsFftw(buffer), Sign(direction), Flags(rigour))));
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

std::string FftPlan::ImportWisdom(const std::filesystem::path& path) {
    const WisdomFileContents file = ReadWisdomFile(path);
    if (!file.exists || !file.problem.empty()) {
        return file.problem;
    }
    WisdomText wisdom;
    if (std::string problem = ParseWisdom(file.text, wisdom); !problem.empty()) {
        return problem;
    }
    // Only the text just checked, in the form FFTW itself writes, reaches its reader.
    const std::string checked = FormatWisdom(wisdom);
    std::lock_guard lock(PlannerMutex());
    if (fftwf_import_wisdom_from_string(checked.c_str()) == 0) {
        return "FFTW does not accept it (another version or configuration)";
    }
    return {};
}

void FftPlan::ExportWisdom(const std::filesystem::path& path) {
    WisdomText learnt;
    if (!ExportedWisdom(learnt)) {
        return;
    }
    // Compared as sorted entries: FFTW exports the same plans in varying order.
    const WisdomFileContents file = ReadWisdomFile(path);
    WisdomText held;
    if (file.problem.empty() && ParseWisdom(file.text, held).empty() &&
        held.preamble == learnt.preamble && held.entries == learnt.entries) {
        return;
    }
    ReplaceWisdomFile(path, FormatWisdom(learnt));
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
