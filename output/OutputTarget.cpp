/*
 * Turns an output's name into the place where it will be written, and gives inputs and outputs
 * identities that can be compared. ResolveOutputTarget first examines what the name leads to: a
 * folder is refused, another non-regular file is marked for writing in place, and a regular or
 * missing file goes on to a loop that follows one link per pass. Each pass resolves the folder
 * anew, so the entry it ends on is absolute and free of links. Nothing is created or changed here,
 * and the result describes the file system only as it was during the call.
 */
#include "output/OutputTarget.h"

#include "output/OutputError.h"
#include "util/DisplayText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel allows

[[noreturn]] void Refuse(const std::filesystem::path& given, const std::string& why) {
    throw OutputError(Quoted(given) + " cannot be written: " + why);
}

FileIdentity IdentityOf(const std::filesystem::path& path, const struct stat& info) {
    return FileIdentity{path, true, info.st_dev, info.st_ino};
}

// The kernel's protected-symlinks rule: a link in a sticky, world-writable folder is
// followed only by its owner or when the folder's owner made it.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    // Both bits are needed: a folder of mode 1777 counts as shared, one of mode 0755 or 0777 does
    // not, and there any link may be followed.
    const bool sharedSticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !sharedSticky || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

std::filesystem::path CanonicalFolder(const std::filesystem::path& given,
                                      const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (error) {
        Refuse(given, error.message());
    }
    struct stat info {};
    // canonical() also succeeds on a regular file, so a name such as file.txt/out is caught only
    // by this check.
    if (::stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Refuse(given, std::strerror(ENOTDIR));
    }
    return resolved;
}

} // namespace

bool FileIdentity::SameFileAs(const FileIdentity& other) const {
    if (exists && other.exists) {
        return device == other.device && inode == other.inode;
    }
    // With at least one side missing there is no inode pair to compare, so both paths must have
    // been resolved the same way for this to find a match.
    return path == other.path;
}

std::string Quoted(const std::filesystem::path& path) {
    std::string quoted(1, '"');
    quoted.append(EscapedForDisplay(path.string())).push_back('"');
    return quoted;
}

OutputTarget ResolveOutputTarget(const std::filesystem::path& given) {
    OutputTarget target;
    target.given = given;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(given, error);
    if (error || given.empty()) {
        Refuse(given, std::strerror(ENOENT));
    }

    struct stat info {};
    // stat() follows links, so a link to a device is seen as the device, and a dangling link gives
    // ENOENT and continues below like a new name.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            Refuse(given, "it is a folder");
        }
        if (!S_ISREG(info.st_mode)) {
            target.inPlace = true;
            target.identity = IdentityOf(path.lexically_normal(), info);
            return target;
        }
    } else if (errno != ENOENT) {
        Refuse(given, std::strerror(errno));
    }

    // A regular file or a new one: follow the links one by one to the entry that a
    // new file replaces, so that the links themselves stay as they are.
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        // A trailing slash leaves an empty file name, and a link's text may itself end in "..", so
        // this is tested on every pass.
        if (path.filename().empty() || path.filename() == "." || path.filename() == "..") {
            Refuse(given, "it is a folder");
        }
        // Resolving the folder before the link is read makes relative links come out right:
        // /data/out linking to ../store/a becomes /data/../store/a, and the next pass turns that
        // into /store/a.
        const std::filesystem::path folder = CanonicalFolder(given, path.parent_path());
        path = folder / path.filename();
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) {
            if (errno != ENOENT) {
                Refuse(given, std::strerror(errno));
            }
            // Either a new name or the end of a dangling link; the file will be made where the
            // link points, and its identity rests on the path alone.
            target.entry = path;
            target.identity = FileIdentity{path};
            return target;
        }
        if (!S_ISLNK(entry.st_mode)) {
            target.entry = path;
            target.identity = IdentityOf(path, entry);
            return target;
        }
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) != 0 || !MayFollow(entry, folderInfo)) {
            Refuse(given, "it is a link of another user in a shared folder");
        }
        std::error_code linkError;
        const std::filesystem::path link = std::filesystem::read_symlink(path, linkError);
        if (linkError) {
            Refuse(given, linkError.message());
        }
        path = link.is_absolute() ? link : folder / link;
    }
    Refuse(given, std::strerror(ELOOP));
}

FileIdentity IdentifyInput(const std::filesystem::path& input) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(input, error);
    if (error) {
        // If the links cannot be resolved, the name is only made absolute and tidied as text,
        // which keeps this function from throwing on such an error.
        path = std::filesystem::absolute(input, error).lexically_normal();
    }
    struct stat info {};
    if (::stat(input.c_str(), &info) == 0) {
        return IdentityOf(path, info);
    }
    return FileIdentity{path};
}
