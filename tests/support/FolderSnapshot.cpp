/*
 * Turns a folder tree into a sorted map from relative name to a one-line description, and compares
 * two such maps as text. The walk describes each entry from lstat and reads contents only of
 * regular files, then descends into real subfolders. Since a change shows only as a different
 * description, whatever the description omits, such as owner and times, goes unnoticed.
 */
#include "tests/support/FolderSnapshot.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

// FNV-1a over the file's bytes: enough to tell contents apart in a test.
std::string Digest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 14695981039346656037ull;
    char c = 0;
    while (in.get(c)) {
        // The cast keeps a byte such as 0xFF at 255; as a negative char it would be sign-extended
        // and flip the upper bits as well. The product wraps modulo 2^64, which is defined for
        // unsigned types.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::ostringstream text;
    text << std::hex << hash;
    return text.str();
}

void Walk(const std::filesystem::path& root, const std::filesystem::path& folder,
          FolderSnapshot& snapshot) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Names are relative to the root, not to the current folder, so files with the same name
        // in different subfolders get keys of their own.
        const std::string name = entry.path().lexically_relative(root).string();
        snapshot[name] = DescribeEntry(entry.path());
        // is_directory follows links, so the second test is what stops a link to a parent folder
        // from recursing without end.
        if (entry.is_directory() && !entry.is_symlink()) {
            Walk(root, entry.path(), snapshot);
        }
    }
}

} // namespace

std::string DescribeEntry(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    std::ostringstream text;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type: mode
    // 0100644 with one link gives "644 links 1 ". The stream goes back to decimal for the counts
    // that follow.
    text << std::oct << (info.st_mode & 07777) << std::dec << " links " << info.st_nlink << " ";
    if (S_ISREG(info.st_mode)) {
        text << "file " << info.st_size << " bytes " << Digest(path);
    } else if (S_ISLNK(info.st_mode)) {
        text << "link to " << std::filesystem::read_symlink(path).string();
    } else if (S_ISDIR(info.st_mode)) {
        text << "folder";
    } else if (S_ISFIFO(info.st_mode)) {
        text << "pipe";
    } else if (S_ISCHR(info.st_mode)) {
        text << "character device " << info.st_rdev;
    } else {
        text << "other";
    }
    return text.str();
}

FolderSnapshot SnapshotFolder(const std::filesystem::path& folder) {
    FolderSnapshot snapshot;
    Walk(folder, folder, snapshot);
    return snapshot;
}

std::string SnapshotDifference(const FolderSnapshot& before, const FolderSnapshot& after) {
    std::string difference;
    const auto line = [&difference](const char* what, const std::string& name,
                                    const std::string& description) {
        difference.append("  ").append(what).append(": ").append(name);
        difference.append(" (").append(description).append(")\n");
    };
    for (const auto& [name, description] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            line("gone", name, description);
        } else if (found->second != description) {
            line("changed", name, description + " -> " + found->second);
        }
    }
    // Names in both maps were handled above, so this pass adds only those missing from `before`
    // and no name is listed twice.
    for (const auto& [name, description] : after) {
        if (before.count(name) == 0) {
            line("new", name, description);
        }
    }
    return difference;
}
