#pragma once

// Writing a program's output files all or nothing.
//
// Every output is first written completely to a temporary file of its own beside its
// target (a fresh random name, created exclusively without following links; see
// TemporaryFile), with the mode of the file it replaces when that file is ours, or the
// usual mode of a new file. Only when all of them are complete and on the disk are
// they renamed over their targets, so a pre-existing file is either left untouched or
// replaced by a complete new one, and a failure removes only our temporaries. A
// regular target reached through links is replaced where the links end, keeping the
// links; a hard-linked target is replaced by a new file too, so its other names keep
// the previous contents rather than seeing a half-written file. Targets that exist
// but are not regular files (a device such as /dev/null, a pipe) are written in place,
// after the temporaries are complete and before the renames. The outputs are checked
// against each other and against the inputs (the same device and inode, or the same
// resolved path; every file of an input folder) before anything is written, and a
// collision is refused. SIGINT,
// SIGTERM, SIGHUP and SIGPIPE remove the temporaries before the program ends, and
// wait while the renames run. A regular target needs a folder we may write in.

#include "output/OutputError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class OutputSet {
public:
    // Writes the whole output to fd (open for writing; a pipe or a device when the
    // target is one, so it must not seek, and a pipe blocks until it is read). Throws
    // std::system_error or std::runtime_error; the set adds the file's name.
    using Writer = std::function<void(int fd)>;

    OutputSet();
    ~OutputSet(); // removes the temporaries of a set that was not committed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // A file the program reads, which no output may be; for a folder (a series), the
    // folder and each regular file in it.
    void AddInput(const std::filesystem::path& input);
    // An output and its contents (the writer runs during Commit). Throws OutputError
    // when the target cannot be written (a folder, a missing folder) or is the same
    // file as an input or an earlier output.
    void Add(const std::filesystem::path& target, std::vector<std::uint8_t> bytes);
    void Add(const std::filesystem::path& target, Writer writer);
    // Writes all outputs, then puts them in place. Throws OutputError naming the file
    // that failed; then no regular target has been touched, unless a rename itself
    // failed, when the outputs before it are already in place. Once only.
    // `beforeReplacing`, when given, runs once every output is complete and before any
    // target is replaced (for what the program writes elsewhere, such as its standard
    // output); when it throws, the exception passes and no target is touched.
    void Commit(const std::function<void()>& beforeReplacing = {});

private:
    struct Output;
    std::vector<std::unique_ptr<Output>> m_outputs;
    struct Input;
    std::vector<Input> m_inputs;
    bool m_committed = false;
};

// Writes all of bytes to fd, resuming after interruptions. Throws std::system_error.
void WriteAll(int fd, std::span<const std::uint8_t> bytes);
