#pragma once

// Where an output goes, decided before anything is written. A regular file or a new
// name is replaced through its folder (the entry after following the links, whose
// folder gets the temporary); anything else that exists (a device, a pipe, a socket)
// is written in place through the name as given. Links are followed only where the
// kernel's protected-symlinks rule would follow them: not a link of another user in a
// shared sticky folder such as /tmp.

#include <sys/types.h>

#include <filesystem>

// What makes two names one file: the same device and inode where the file exists,
// otherwise the same resolved path.
struct FileIdentity {
    std::filesystem::path path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool SameFileAs(const FileIdentity& other) const;
};

struct OutputTarget {
    std::filesystem::path given; // as the caller named it, for messages
    FileIdentity identity;
    // An existing file that is not a regular one: written in place through `given`.
    bool inPlace = false;
    // Otherwise the entry that is replaced: absolute, its folder and links resolved.
    std::filesystem::path entry;
};

// Throws OutputError (naming `given`) when it is a folder, its folder does not exist,
// or its links cannot or may not be followed.
OutputTarget ResolveOutputTarget(const std::filesystem::path& given);

// The identity of a file that is read, for checking outputs against it; never throws
// (a file that cannot be examined is compared by its path).
FileIdentity IdentifyInput(const std::filesystem::path& input);

// "path", quoted for messages, its control characters escaped (EscapedForDisplay).
std::string Quoted(const std::filesystem::path& path);
