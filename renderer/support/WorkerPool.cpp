// Idle threads sleep. After a job, a worker (and the thread that submitted it, while it
// waits for the last items) spins with pause instructions for a short while only: the
// jobs of one render follow each other within microseconds, and those find it awake.
// Past that it sleeps on a condition variable until the next job (or the job's end)
// wakes it, so a pool between renders, or one waiting on a long item, costs neither
// processor time nor system calls, which matters on a laptop or a shared machine. A
// sleeper is woken only when one is known to sleep: the counts and flags that say so
// are read and written in one total order with the job's own counters, so that either
// the waker sees the sleeper or the sleeper sees the change before it sleeps.

#include "renderer/support/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// Small stacks: the workers run tight loops and FFTW codelets, and a process that
// runs close to its address-space limit should not lose it to idle stacks.
constexpr std::size_t kWorkerStackBytes = std::size_t{2} << 20;
// How long a thread spins before it sleeps: longer than the gaps between the jobs of
// one render, far shorter than the gap between two renders.
constexpr std::chrono::microseconds kSpinTime{20};
// Pauses between looks at the clock while spinning.
constexpr int kPausesPerLook = 32;

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until done() or kSpinTime has passed; returns done().
template <typename Done> bool SpinFor(Done&& done) {
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        for (int pause = 0; pause < kPausesPerLook; ++pause) {
            if (done()) {
                return true;
            }
            CpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return done();
        }
    }
}

int CoresAvailable() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

} // namespace

WorkerPool::WorkerPool() : m_wanted(CoresAvailable()) {}

WorkerPool::~WorkerPool() {
    StopWorkers();
}

void WorkerPool::SetThreadCount(int count) {
    const int wanted = count <= 0 ? CoresAvailable() : count;
    if (wanted == m_wanted) {
        return;
    }
    StopWorkers();
    m_wanted = wanted;
}

void WorkerPool::Run(std::size_t count, TaskFunction function, void* context, Alongside alongside) {
    // Whatever the caller's own work throws comes back once the job is complete: the
    // workers use the job, which lives in this frame, until then.
    std::exception_ptr failure;
    auto runAlongside = [&] {
        if (alongside.function != nullptr) {
            try {
                alongside.function(alongside.context);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    };
    if (count == 0) {
        runAlongside();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return;
    }
    if (!m_started && m_wanted > 1 && count > 1) {
        StartWorkers();
    }
    Job job{function, context, count};
    if (m_threads.empty() || count == 1) {
        runAlongside();
        WorkOn(job, 0);
        if (failure) {
            std::rethrow_exception(failure);
        }
        return;
    }
    m_job.store(&job, std::memory_order_seq_cst);
    m_generation.fetch_add(1, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }

    runAlongside();
    WorkOn(job, 0);

    auto finished = [&] { return job.done.load(std::memory_order_seq_cst) >= count; };
    if (!SpinFor(finished)) {
        std::unique_lock lock(m_mutex);
        job.ownerAsleep.store(true, std::memory_order_seq_cst);
        m_finished.wait(lock, finished);
    }
    m_job.store(nullptr, std::memory_order_seq_cst);
    // A worker leaves the job right after its last item; one that was descheduled on
    // the way out is given the core.
    for (int round = 0; m_entered.load(std::memory_order_seq_cst) != 0; ++round) {
        if (round < kPausesPerLook) {
            CpuRelax();
        } else {
            sched_yield();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void WorkerPool::WorkOn(Job& job, int worker) noexcept {
    std::size_t finished = 0;
    for (;;) {
        const std::size_t item = job.next.fetch_add(1, std::memory_order_relaxed);
        if (item >= job.count) {
            break;
        }
        job.function(job.context, item, worker);
        ++finished;
    }
    if (finished == 0) {
        return;
    }
    const std::size_t done = job.done.fetch_add(finished, std::memory_order_seq_cst) + finished;
    if (done == job.count && job.ownerAsleep.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(m_mutex);
        m_finished.notify_all();
    }
}

void WorkerPool::StartWorkers() {
    m_started = true;
    m_stop.store(false, std::memory_order_relaxed);
    m_startGeneration = m_generation.load(std::memory_order_relaxed);
    const int extra = m_wanted - 1;
    m_slots.resize(static_cast<std::size_t>(extra));
    m_threads.reserve(static_cast<std::size_t>(extra));

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return;
    }
    pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
    for (int i = 0; i < extra; ++i) {
        m_slots[static_cast<std::size_t>(i)] = Slot{this, i + 1};
        pthread_t thread{};
        // A thread that cannot be started leaves the pool smaller; the job still runs.
        if (pthread_create(&thread, &attributes, &WorkerPool::ThreadEntry,
                           &m_slots[static_cast<std::size_t>(i)]) != 0) {
            break;
        }
        m_threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
}

void WorkerPool::StopWorkers() noexcept {
    if (!m_threads.empty()) {
        m_stop.store(true, std::memory_order_seq_cst);
        m_generation.fetch_add(1, std::memory_order_seq_cst);
        {
            std::lock_guard lock(m_mutex);
            m_wake.notify_all();
        }
        for (pthread_t thread : m_threads) {
            pthread_join(thread, nullptr);
        }
    }
    m_threads.clear();
    m_slots.clear();
    m_started = false;
}

void* WorkerPool::ThreadEntry(void* argument) {
    const Slot* slot = static_cast<const Slot*>(argument);
    slot->pool->WorkerLoop(slot->worker);
    return nullptr;
}

void WorkerPool::WorkerLoop(int worker) {
    // The generation before any job of this start: a thread scheduled late must not
    // take a later job's (or the stop request's) bump for one it has already seen.
    unsigned seen = m_startGeneration;
    for (;;) {
        if (m_stop.load(std::memory_order_seq_cst)) {
            return;
        }
        // Whatever job is current when the worker starts or wakes is worth a look.
        m_entered.fetch_add(1, std::memory_order_seq_cst);
        if (Job* job = m_job.load(std::memory_order_seq_cst)) {
            WorkOn(*job, worker);
        }
        m_entered.fetch_sub(1, std::memory_order_seq_cst);

        const bool changed =
            SpinFor([&] { return m_generation.load(std::memory_order_acquire) != seen; });
        if (!changed) {
            std::unique_lock lock(m_mutex);
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            m_wake.wait(lock, [&] {
                return m_generation.load(std::memory_order_seq_cst) != seen ||
                       m_stop.load(std::memory_order_seq_cst);
            });
            m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
        seen = m_generation.load(std::memory_order_seq_cst);
    }
}
