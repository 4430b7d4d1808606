/*
 * Draws and erases one line on standard error, fed either by a ticker thread that shows elapsed
 * seconds or by calls to Frames. m_mutex covers the drawing and the stop request, and the ticker
 * gives it up only while it waits. Stopping sets the flag, wakes the thread and joins it, after
 * which the ticker can be started again.
 */
#include "cli/ProgressLine.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace {

constexpr auto kTickerDelay = std::chrono::milliseconds(500);
constexpr auto kTickerPeriod = std::chrono::milliseconds(100);
constexpr auto kSeriesDelay = std::chrono::seconds(1);
constexpr int kBarWidth = 30;

void WriteToStandardError(const std::string& text) {
    // A failed write of a progress line is not worth a message of its own.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

} // namespace

ProgressLine::ProgressLine(bool enabled) : m_enabled(enabled) {}

ProgressLine::~ProgressLine() {
    // Joined before clearing, or the ticker could draw the line again.
    StopTicker();
    Clear();
}

bool ProgressLine::StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void ProgressLine::StartTicker(const std::string& label) {
    if (!m_enabled) {
        return;
    }
    // Assigning over a running std::thread would end the program; with it joined, the flag can be
    // reset without the mutex.
    StopTicker();
    m_stopping = false;
    try {
        StartTickerThread(label);
    } catch (const std::system_error&) {
        // Without a thread there is no ticking line; the load goes on.
    }
}

void ProgressLine::StartTickerThread(const std::string& label) {
    m_ticker = std::thread([this, label] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        // True means a stop was asked for within the delay, so a short load shows nothing.
        if (m_stop.wait_for(lock, kTickerDelay, [this] { return m_stopping; })) {
            return;
        }
        do {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "  %.1f s", elapsed.count());
            Draw(label + seconds);
        } while (!m_stop.wait_for(lock, kTickerPeriod, [this] { return m_stopping; }));
    });
}

void ProgressLine::StopTicker() {
    if (!m_ticker.joinable()) {
        return;
    }
    {
        // Without the lock the flag could change between the ticker's test and its wait, and the
        // wake-up would be lost.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_ticker.join();
}

void ProgressLine::Frames(int done, int total) {
    if (!m_enabled || total <= 0) {
        return;
    }
    // The series' times are kept without the mutex, so calls must not overlap.
    const auto now = std::chrono::steady_clock::now();
    if (!m_seriesStarted) {
        m_seriesStarted = true;
        m_seriesStart = now;
    }
    // The last frame skips the period but not the delay.
    if (now - m_seriesStart < kSeriesDelay || (now - m_lastDraw < kTickerPeriod && done < total)) {
        return;
    }
    m_lastDraw = now;
    // Needs done between 0 and total. For 7 of 20, 30 * 7 / 20 gives 10 filled and 20 empty cells.
    const int filled = static_cast<int>(static_cast<long long>(kBarWidth) * done / total);
    const std::lock_guard lock(m_mutex);
    Draw("orvane-render: [" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] " +
         std::to_string(done) + "/" + std::to_string(total) + " frames");
}

void ProgressLine::Clear() {
    const std::lock_guard lock(m_mutex);
    if (m_shown) {
        WriteToStandardError("\r\033[K");
        m_shown = false;
    }
}

// Callers hold m_mutex.
void ProgressLine::Draw(const std::string& text) {
    WriteToStandardError("\r\033[K" + text);
    m_shown = true;
}
