#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// The wisdom file is only a cache, and whatever sits at its path may be hostile: a
// FIFO that never answers, a link to /dev/zero, a file of gigabytes. These read it
// without blocking and within a bound, and replace it only as a whole.

inline constexpr std::size_t kMostWisdomBytes = std::size_t{4} << 20;

struct WisdomFileContents {
    bool exists = false; // false when nothing is at the path
    std::string text;    // the whole file when problem is empty
    std::string problem; // why it cannot be used, in a few words
};

// Reads the file at `path`, which must be a regular file (a link to one is fine) of
// at most kMostWisdomBytes. Never blocks on a FIFO or device. Throws nothing but
// std::bad_alloc.
WisdomFileContents ReadWisdomFile(const std::filesystem::path& path);

// Replaces whatever is at `path` by a regular file holding `text` (mode 600): written
// to a new file of a unique name beside it, then renamed over it, so a reader sees the
// old contents or the new, never a mixture, and no other file is ever written. Creates
// the folder. Returns false, with nothing changed at `path`, when that fails.
bool ReplaceWisdomFile(const std::filesystem::path& path, const std::string& text);
