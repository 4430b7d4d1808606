/*
 * Workers take jobs from the front of one queue under a single mutex and run them unlocked.
 * Submit, Wait and the workers sleep on one condition variable for different conditions, so each
 * change wakes them all. A worker keeps the first exception, which is never cleared: later calls
 * to Submit and Wait rethrow it.
 */
#include "cli/BackgroundJobs.h"

#include <system_error>

BackgroundJobs::BackgroundJobs(int threads, std::size_t queueLimit) : m_queueLimit(queueLimit) {
    m_threads.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // fewer threads, or none: Submit then runs the jobs itself
        }
    }
}

BackgroundJobs::~BackgroundJobs() {
    Stop();
}

void BackgroundJobs::Stop() noexcept {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, or a worker between its check and its sleep could miss the wake-up
        // and block the join.
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void BackgroundJobs::Submit(std::function<void()> job) {
    if (m_threads.empty()) {
        job();
        return;
    }
    std::unique_lock lock(m_mutex);
    // Running jobs don't count: one thread and a limit of 2 can hold three jobs before this
    // blocks.
    m_changed.wait(lock, [this] { return m_failure || m_queue.size() < m_queueLimit; });
    RethrowFailure();
    m_queue.push_back(std::move(job));
    lock.unlock();
    m_changed.notify_all();
}

void BackgroundJobs::Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_failure || (m_queue.empty() && m_running == 0); });
    // After a failure other jobs may still be running; none may use the caller's data once the
    // exception leaves.
    m_changed.wait(lock, [this] { return m_running == 0; });
    RethrowFailure();
}

void BackgroundJobs::RethrowFailure() {
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

void BackgroundJobs::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) {
            return;
        }
        std::function<void()> job = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted under the same lock as the pop, so Wait can't take a job in hand for finished
        // work.
        ++m_running;
        lock.unlock();
        m_changed.notify_all(); // room in the queue
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        --m_running;
        if (failure && !m_failure) {
            m_failure = failure;
            m_queue.clear();
        }
        m_changed.notify_all();
    }
}
