#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <pthread.h>
#include <type_traits>
#include <vector>

// A fixed set of worker threads that share out the items of one job at a time; the
// calling thread works on the job too, as worker 0. The threads are started on the
// first job after a change of the thread count and then wait for the next job, so a
// render pays no thread creation. Items are handed out in whatever order the workers
// come for them: a job's result must not depend on which worker took which item.
class WorkerPool {
public:
    // Starts with one thread per core.
    WorkerPool();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The number of threads that work on a job, the caller included; 0 or less means
    // one per core. Stops the current workers; the new ones start with the next job.
    void SetThreadCount(int count);
    // The thread count the next job will get (fewer if threads could not be started).
    int ThreadCount() const noexcept { return m_wanted; }

    // Calls task(item, worker) once for every item in 0 .. count-1 and returns when
    // all have run; worker is in 0 .. ThreadCount()-1, and no two calls with the same
    // worker run at once. The task must not throw. Not reentrant.
    template <typename Task> void ForEach(std::size_t count, Task&& task) {
        auto trampoline = [](void* context, std::size_t item, int worker) {
            (*static_cast<Task*>(context))(item, worker);
        };
        Run(count, trampoline, &task, Alongside{});
    }

    // ForEach, with the calling thread running alongside() first, while the other
    // threads start on the items, and only then working on the items too. Returns when
    // both are done; what alongside() throws is rethrown then (the items all run even
    // so). With one thread, alongside() runs before all of the items. Not reentrant.
    template <typename Task, typename Work>
    void ForEachAlongside(std::size_t count, Task&& task, Work&& alongside) {
        auto trampoline = [](void* context, std::size_t item, int worker) {
            (*static_cast<std::remove_reference_t<Task>*>(context))(item, worker);
        };
        auto work = [](void* context) {
            (*static_cast<std::remove_reference_t<Work>*>(context))();
        };
        Run(count, trampoline, &task, Alongside{work, &alongside});
    }

private:
    using TaskFunction = void (*)(void* context, std::size_t item, int worker);
    // The calling thread's own work during a job, if any.
    struct Alongside {
        void (*function)(void* context) = nullptr;
        void* context = nullptr;
    };

    // One job, on the stack of the thread that runs it.
    struct Job {
        TaskFunction function;
        void* context;
        std::size_t count;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        // Set by the owner before it sleeps until the last item is done.
        std::atomic<bool> ownerAsleep{false};
    };

    struct Slot {
        WorkerPool* pool;
        int worker;
    };

    void Run(std::size_t count, TaskFunction function, void* context, Alongside alongside);
    void StartWorkers();
    void StopWorkers() noexcept;
    void WorkerLoop(int worker);
    void WorkOn(Job& job, int worker) noexcept;
    static void* ThreadEntry(void* argument);

    int m_wanted = 1;
    bool m_started = false;
    std::vector<pthread_t> m_threads;
    std::vector<Slot> m_slots;
    unsigned m_startGeneration = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Wakes the owner of a job whose last item is done.
    std::condition_variable m_finished;
    // Bumped for every job (and for the stop request) so waiting workers look again.
    std::atomic<unsigned> m_generation{0};
    std::atomic<int> m_sleepers{0};
    std::atomic<bool> m_stop{false};
    // The job in progress, or null. A worker counts itself in m_entered before it
    // reads m_job, and the job's owner waits until none is left inside before the job
    // goes out of scope; a worker that wakes late simply finds no job. Completion
    // counts items, not workers, so a descheduled idle worker delays nothing.
    std::atomic<Job*> m_job{nullptr};
    std::atomic<int> m_entered{0};
};
