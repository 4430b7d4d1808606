#pragma once

// What a folder holds, for proving that nothing in it changed: one line per entry
// (recursively) with its kind, mode, link count and, for a regular file, its size and
// a digest of its bytes; for a link, where it points. Pipes and devices are never
// opened.

#include <filesystem>
#include <map>
#include <string>

using FolderSnapshot = std::map<std::string, std::string>; // relative name -> description

FolderSnapshot SnapshotFolder(const std::filesystem::path& folder);

// The description of one entry, as SnapshotFolder gives it ("missing" when absent).
std::string DescribeEntry(const std::filesystem::path& path);

// The lines that differ between two snapshots, for failure messages.
std::string SnapshotDifference(const FolderSnapshot& before, const FolderSnapshot& after);
