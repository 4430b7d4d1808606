#pragma once

// A few threads that run jobs in the order given while the caller goes on, with a
// bounded queue so that a fast producer waits instead of piling up work (and memory).
// The first job that throws stops the rest; its exception comes back to the caller.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundJobs {
public:
    // Requires threads >= 1 and queueLimit >= 1. Threads that cannot be started (a
    // process near its limits) leave fewer; with none, Submit runs each job itself.
    BackgroundJobs(int threads, std::size_t queueLimit);
    // Lets the jobs in hand finish and drops those not started.
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // Queues `job`, first waiting while queueLimit jobs are waiting. Rethrows the
    // exception of a job that failed earlier instead of queueing (or, without
    // threads, the job's own).
    void Submit(std::function<void()> job);
    // Returns once every queued job has run; rethrows the first failure.
    void Wait();

private:
    void Work();
    void Stop() noexcept;
    void RethrowFailure();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_queueLimit;
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};
