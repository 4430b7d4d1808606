#pragma once

// A temporary file beside an output's target, made the mkstemp way: a fresh random
// name, created with O_CREAT | O_EXCL | O_NOFOLLOW, so whatever is planted in the
// folder (a link, a pipe, a folder, another run's temporary) is never opened, followed
// or overwritten. Until it is renamed over its target the file is ours to remove: on
// destruction, and on SIGINT, SIGTERM, SIGHUP or SIGPIPE, whose handler walks a fixed table of
// folder descriptors and names (no allocation, only unlinkat) and then re-raises the
// signal with its default action. The handler may run on any thread: a file being
// created on another one (which blocks those signals meanwhile) is waited for and
// removed too, and no file is created once the handler has begun. The handlers are
// installed on first use, and only for signals whose action is still the default (an
// ignored SIGHUP stays ignored).

#include "util/UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>

class TemporaryFile {
public:
    // Creates the file in the open folder `folder`, named after targetName, with `mode`
    // when given and otherwise 0666 less the umask, as a new file gets. Throws
    // std::system_error.
    TemporaryFile(int folder, const std::string& targetName, std::optional<mode_t> mode);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd.get(); }
    const std::string& name() const { return m_name; }
    // Flushes the contents to the disk and closes the descriptor. Throws std::system_error.
    void Finish();
    // Renames the file over targetName in the same folder; from then on it is no longer
    // ours. Throws std::system_error.
    void RenameOver(const std::string& targetName);

private:
    UniqueFd m_folder;
    UniqueFd m_fd;
    std::string m_name;
    int m_slot = -1; // in the signal handler's table while the file is ours
};

// Defers those signals (in whichever thread they arrive) while it lives,
// so that a set of renames is never split by them: the signal takes effect, removing
// what is still temporary, when the last guard ends.
class RenameGuard {
public:
    RenameGuard();
    ~RenameGuard();
    RenameGuard(const RenameGuard&) = delete;
    RenameGuard& operator=(const RenameGuard&) = delete;
};
