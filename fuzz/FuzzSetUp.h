#pragma once

// What every fuzz target sets up before its first input: its own options taken out of
// argv (libFuzzer warns about flags it does not know), and the name pattern of its
// temporary input under $TMPDIR, or /tmp when that is unset or empty.

#include <cstdlib>
#include <string>
#include <string_view>

// Removes every argument that starts with `prefix` (such as "-max_edge=") from argv,
// keeping the others in order and argv null-terminated, and hands the text after the
// prefix to `take` for each.
template <typename Take>
void TakeOwnFlag(int* argc, char*** argv, std::string_view prefix, Take take) {
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        if (arg.substr(0, prefix.size()) == prefix) {
            take((*argv)[i] + prefix.size());
            continue;
        }
        (*argv)[kept++] = (*argv)[i];
    }
    *argc = kept;
    (*argv)[kept] = nullptr;
}

// A pattern for mkstemp or mkdtemp: "<temporary folder>/<stem>-XXXXXX".
inline std::string TemporaryPattern(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
}
