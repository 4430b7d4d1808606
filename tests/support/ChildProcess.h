#pragma once

// Running code or a program in a child process, with its output captured: for tests
// whose subject may crash, hang on a descriptor, or needs limits of its own.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    bool exited = false; // false when a signal ended it
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs `body` in a forked child whose stdout and stderr are captured; the child
// ends with body's return value. Requires a single-threaded caller.
ChildResult RunInChild(const std::function<int()>& body);

// Runs the program at argv[0] with these arguments (no shell).
ChildResult RunProgram(const std::vector<std::string>& argv);

// Replaces the calling (child) process with the program at argv[0], no shell; returns
// 127 only when that fails, after saying why on stderr.
int ExecProgram(const std::vector<std::string>& argv);

// How a child ended, for failure messages.
std::string Describe(const ChildResult& result);

// The user and group (nobody) that a test running as root hands a folder to and runs a
// program as, where the case is a file or folder that a user may not read or write:
// root may read and write everything, and CI runs as root.
constexpr uid_t kUnprivilegedId = 65534;

// In a child process: drops every supplementary group and sets the real, effective and
// saved group and user ids to kUnprivilegedId, for good. Ends the process with status
// 125, after saying why on stderr, when that fails.
void DropRootRights();

// Makes kUnprivilegedId the owner of `path` and of everything below it (links
// themselves, not their targets). Throws std::filesystem::filesystem_error.
void GiveToUnprivileged(const std::filesystem::path& path);
