#pragma once

// Shared pieces of the install tests: the programs' help read as a user reads it, the
// tools these tests run, and the trees an install makes.

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The programs built here that an install carries, each with its own --help.
std::vector<std::string> InstalledPrograms();

// The options that `program --help` lists as entries ("  -o OUT  ...", "  -h, --help"),
// in order. Fails the test when the help cannot be had.
std::vector<std::string> HelpEntryOptions(const std::string& program);

// Every option word --help names anywhere, in the usage and the texts too.
std::set<std::string> HelpMentionedOptions(const std::string& program);

// Runs a program found when the build was configured; `tool` empty means it was not
// found, which the caller has checked.
ChildResult RunTool(const std::string& tool, const std::vector<std::string>& arguments);

// `cmake --install` of this build into `prefix`. Fails the test when it fails.
void InstallInto(const std::filesystem::path& prefix);

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);
