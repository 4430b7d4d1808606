#pragma once

// Running orvane-render for the output tests: each run under an alarm, so that a hang
// (a pipe nobody reads, a planted FIFO) fails the test quickly instead of stalling
// the suite, and with the terminating signals at their defaults whatever the runner
// set. Also started without waiting, for races and signals, and the PNG checks.

#include "tests/support/ChildProcess.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr unsigned kToolTimeoutSeconds = 60;

// Runs orvane-render with these arguments; stdout goes to `stdoutPath` when given,
// otherwise it is captured.
ChildResult RunRenderTool(const std::vector<std::string>& args, const std::string& stdoutPath = {});

// Runs orvane-render with its standard input closed (no descriptor 0 at all).
ChildResult RunRenderToolWithoutStandardInput(const std::vector<std::string>& args);

// Runs orvane-render with its standard output a pipe whose reading end is closed.
ChildResult RunRenderToolIntoClosedPipe(const std::vector<std::string>& args);

// Starts orvane-render with its output and errors discarded; returns its process id.
pid_t StartRenderTool(const std::vector<std::string>& args);

// Waits for a started process (or a reader started by StartPipeReader).
ChildResult WaitForChild(pid_t pid);

// Starts a process that reads the named pipe to its end into `into`.
pid_t StartPipeReader(const std::filesystem::path& pipe, const std::filesystem::path& into);

struct GreyPng {
    bool valid = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decodes with libpng; `valid` is false for anything that is not a whole PNG.
GreyPng DecodePngFile(const std::filesystem::path& path);

std::string ReadFileText(const std::filesystem::path& path);
