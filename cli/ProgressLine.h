#pragma once

// The one progress line orvane-render shows on a terminal: the time spent loading,
// then a bar over the frames of a long series. It is redrawn in place on standard
// error and cleared when the work is done, so that nothing of it stays in the
// terminal or reaches a file or pipe (it is off unless standard error is a terminal).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine {
public:
    // Shows nothing unless `enabled`.
    explicit ProgressLine(bool enabled);
    ~ProgressLine(); // stops the ticker and clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // True when standard error is a terminal.
    static bool StandardErrorIsTerminal();

    // "label  1.4 s", redrawn ten times a second from half a second on, until
    // StopTicker (nothing when its thread cannot be started).
    void StartTicker(const std::string& label);
    void StopTicker();
    // A bar for `done` of `total` frames, once the series has taken a second, redrawn
    // at most ten times a second; the first call starts the clock.
    void Frames(int done, int total);
    void Clear();

private:
    void StartTickerThread(const std::string& label);
    void Draw(const std::string& text);

    bool m_enabled;
    bool m_shown = false;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::thread m_ticker;
    std::chrono::steady_clock::time_point m_seriesStart;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_seriesStarted = false;
};
