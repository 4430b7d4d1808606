// Workers keep looking for the next job for a while after one before they sleep: a
// render is a few jobs in quick succession, renders follow each other a few
// milliseconds apart while the user turns the view, and waking a sleeping thread costs
// more than the short jobs themselves.
// The thread that submits a job works on it and then spins until every item is done.

#include "renderer/support/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Small stacks: the workers run tight loops and FFTW codelets, and a process that
// runs close to its address-space limit should not lose it to idle stacks.
constexpr std::size_t kWorkerStackBytes = std::size_t{2} << 20;
constexpr int kSpinRounds = 8000;
constexpr std::chrono::milliseconds kStayAwake{20};

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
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

void WorkerPool::Run(std::size_t count, TaskFunction function, void* context) {
    if (count == 0) {
        return;
    }
    if (!m_started && m_wanted > 1 && count > 1) {
        StartWorkers();
    }
    Job job{function, context, count};
    if (m_threads.empty() || count == 1) {
        WorkOn(job, 0);
        return;
    }
    m_job.store(&job, std::memory_order_seq_cst);
    m_generation.fetch_add(1, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }

    WorkOn(job, 0);

    for (int round = 0; job.done.load(std::memory_order_acquire) < count; ++round) {
        if (round < kSpinRounds) {
            CpuRelax();
        } else {
            sched_yield();
        }
    }
    m_job.store(nullptr, std::memory_order_seq_cst);
    while (m_entered.load(std::memory_order_seq_cst) != 0) {
        CpuRelax();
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
    if (finished > 0) {
        job.done.fetch_add(finished, std::memory_order_release);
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

        bool changed = false;
        for (int round = 0; round < kSpinRounds && !changed; ++round) {
            changed = m_generation.load(std::memory_order_acquire) != seen;
            if (!changed) {
                CpuRelax();
            }
        }
        // A turning view renders at every mouse move, a few milliseconds apart, and a
        // sleeping thread takes longer to wake than the render's jobs take to run. So
        // keep looking for a while longer, giving the core to anything else that wants
        // it at every look.
        const auto awakeUntil = std::chrono::steady_clock::now() + kStayAwake;
        while (!changed && std::chrono::steady_clock::now() < awakeUntil) {
            sched_yield();
            changed = m_generation.load(std::memory_order_acquire) != seen;
        }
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
