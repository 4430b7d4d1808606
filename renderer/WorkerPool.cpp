// Workers spin briefly after a job before they sleep: a render is a few jobs in quick
// succession, and waking a sleeping thread costs more than the short jobs themselves.

#include "renderer/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace {

// Small stacks: the workers run tight loops and FFTW codelets, and a process that
// runs close to its address-space limit should not lose it to idle stacks.
constexpr std::size_t kWorkerStackBytes = std::size_t{2} << 20;
constexpr int kSpinRounds = 4000;

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Counts the cores in this process's affinity mask, so a process pinned to 4 of 16 gets 4. The
// fallback may report 0 when the number is unknown, hence the floor of 1.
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

// Changing the count only joins the old threads; the next Run with more than one item starts the
// new ones.
void WorkerPool::SetThreadCount(int count) {
    const int wanted = count <= 0 ? CoresAvailable() : count;
    if (wanted == m_wanted) {
        return;
    }
    StopWorkers();
    m_wanted = wanted;
}

// Runs one job at a time: the job lives in members, so a second Run begun before this one returns
// would overwrite it.
void WorkerPool::Run(std::size_t count, TaskFunction function, void* context) {
    if (count == 0) {
        return;
    }
    if (!m_started && m_wanted > 1 && count > 1) {
        StartWorkers();
    }
    if (m_threads.empty() || count == 1) {
        for (std::size_t item = 0; item < count; ++item) {
            function(context, item, 0);
        }
        return;
    }
    // These plain fields are published by the release increment of m_generation below, which
    // workers read with acquire.
    m_function = function;
    m_context = context;
    m_count = count;
    m_next.store(0, std::memory_order_relaxed);
    m_busy.store(static_cast<int>(m_threads.size()), std::memory_order_relaxed);
    {
        // The lock keeps the increment from falling between a worker's check of the generation and
        // its sleep, where the wake-up would be lost.
        std::lock_guard lock(m_mutex);
        m_generation.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_all();

    // The caller works too, as worker 0; the threads are numbered from 1.
    WorkOn(0);

    for (int round = 0; round < kSpinRounds; ++round) {
        // Running out of items is not enough: each thread must have left WorkOn before the next
        // job may rewrite the fields it reads.
        if (m_busy.load(std::memory_order_acquire) == 0) {
            return;
        }
        CpuRelax();
    }
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_busy.load(std::memory_order_acquire) == 0; });
}

// Being noexcept, this ends the process if a task throws.
void WorkerPool::WorkOn(int worker) noexcept {
    for (;;) {
        // Each index is handed out once, and each thread overshoots once: 3 items on 2 threads
        // leave m_next at 5.
        const std::size_t item = m_next.fetch_add(1, std::memory_order_relaxed);
        if (item >= m_count) {
            return;
        }
        m_function(m_context, item, worker);
    }
}

void WorkerPool::StartWorkers() {
    // Set even if no thread can be created, so later jobs run serially instead of retrying each
    // time.
    m_started = true;
    m_stop.store(false, std::memory_order_relaxed);
    // Recorded before any thread exists. If it is 5 and Run raises the generation to 6, a thread
    // that starts late still sees a change and joins the job; reading the current value itself, it
    // would miss the job and m_busy would never reach 0.
    m_startGeneration = m_generation.load(std::memory_order_relaxed);
    const int extra = m_wanted - 1;
    // Sized once up front, because the threads hold pointers to these elements.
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
        {
            std::lock_guard lock(m_mutex);
            // Stopping uses the same signal as a job, so the flag must be set before the
            // generation changes.
            m_stop.store(true, std::memory_order_relaxed);
            m_generation.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_all();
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
    unsigned seen = m_startGeneration;
    for (;;) {
        bool changed = false;
        for (int round = 0; round < kSpinRounds && !changed; ++round) {
            changed = m_generation.load(std::memory_order_acquire) != seen;
            if (!changed) {
                CpuRelax();
            }
        }
        if (!changed) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_generation.load(std::memory_order_acquire) != seen; });
        }
        // No job can be skipped here, since Run waits for this worker before another generation
        // begins.
        seen = m_generation.load(std::memory_order_acquire);
        if (m_stop.load(std::memory_order_relaxed)) {
            return;
        }
        WorkOn(worker);
        // fetch_sub returns the previous value, so 1 marks the last worker out. The lock keeps its
        // notification from slipping in before the caller sleeps.
        if (m_busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard lock(m_mutex);
            m_finished.notify_one();
        }
    }
}
