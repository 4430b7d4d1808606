/*
 * Writes a group of output files so that regular targets are replaced only after all the contents
 * have been written. Add and AddInput collect outputs and inputs, and refuse an output that is the
 * same file as an input or another output. Commit, which can run once, writes temporary files,
 * then devices and pipes, calls the caller's hook and finally renames the temporaries over their
 * targets. Failures to write or rename become an OutputError naming the target as the caller gave
 * it.
 */
#include "output/OutputSet.h"

#include "output/OutputTarget.h"
#include "output/TemporaryFile.h"
#include "util/DescriptorIo.h"
#include "util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

// `given` is for messages; comparisons use `identity`, so two spellings of one file still match.
struct OutputSet::Input {
    std::filesystem::path given;
    FileIdentity identity;
};

// `temporary` is null until Commit writes the output and stays null for one written in place,
// which is how the rename loop tells them apart.
struct OutputSet::Output {
    OutputTarget target;
    Writer writer;
    std::unique_ptr<TemporaryFile> temporary;
};

namespace {

[[noreturn]] void Fail(const OutputTarget& target, const std::string& why) {
    throw OutputError(Quoted(target.given) + " cannot be written: " + why);
}

// Runs the writer and reports its failure, whatever its kind, as one line naming the file.
void RunWriter(const OutputTarget& target, const OutputSet::Writer& writer, int fd) {
    try {
        // std::system_error derives from std::runtime_error, so it must be caught first; its code
        // gives the bare reason without the prefix what() may carry.
        writer(fd);
    } catch (const std::system_error& error) {
        Fail(target, error.code().message());
    } catch (const std::runtime_error& error) {
        Fail(target, error.what());
    }
}

// Opens the folder that holds the target, so that the old file's mode and the temporary are both
// looked up from one descriptor, even if the folder's path changes meanwhile.
UniqueFd OpenFolder(const OutputTarget& target) {
    const std::string folder = target.entry.parent_path().string();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) { // a folder we may write but not list
        fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        Fail(target, std::strerror(errno));
    }
    return UniqueFd(fd);
}

// The mode of the file being replaced, when it is a regular file of ours; a file of
// another user's (say, planted in a shared folder) lends us nothing.
std::optional<mode_t> KeptMode(int folder, const std::string& name) {
    struct stat info {};
    // A symbolic link is examined itself, not followed, so it is no regular file and yields no
    // mode.
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid()) {
        // Keeps the permission bits alone: a mode of 0104755 becomes 0755, without the set-user-ID
        // bit.
        return info.st_mode & 0777;
    }
    return std::nullopt;
}

void WriteToTemporary(OutputSet::Writer& writer, const OutputTarget& target,
                      std::unique_ptr<TemporaryFile>& temporary) {
    const UniqueFd folder = OpenFolder(target);
    const std::string name = target.entry.filename().string();
    try {
        temporary =
            std::make_unique<TemporaryFile>(folder.get(), name, KeptMode(folder.get(), name));
    } catch (const std::system_error& error) {
        Fail(target, error.code().message());
    }
    // The writer fills the temporary while the target keeps its old content; Finish follows only
    // when the writer has succeeded.
    RunWriter(target, writer, temporary->fd());
    try {
        temporary->Finish();
    } catch (const std::system_error& error) {
        Fail(target, error.code().message());
    }
}

// A device or a pipe gets the bytes through its own name: no creation, no truncation.
void WriteInPlace(OutputSet::Writer& writer, const OutputTarget& target) {
    // O_NOCTTY keeps a terminal opened as output from becoming the controlling terminal of the
    // process.
    UniqueFd fd(::open(target.given.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        Fail(target, std::strerror(errno));
    }
    struct stat info {};
    // Checks what was really opened, since the name may have come to mean something else after Add
    // resolved it. Writing over a regular file here would bypass the temporary.
    if (::fstat(fd.get(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        Fail(target, "it was replaced while being written");
    }
    RunWriter(target, writer, fd.get());
    // Closed by hand because close can still report a write error, which a destructor could not
    // pass on.
    if (fd.Close() != 0) {
        Fail(target, std::strerror(errno));
    }
}

} // namespace

OutputSet::OutputSet() = default;
OutputSet::~OutputSet() = default;

// Compares each input with the outputs added so far, as Add compares each output with the inputs,
// so a clash is found whichever call comes first. For a folder, the folder itself and the regular
// files directly in it all count as inputs.
void OutputSet::AddInput(const std::filesystem::path& input) {
    std::vector<std::filesystem::path> files{input};
    std::error_code error;
    if (std::filesystem::is_directory(input, error)) {
        // A series: every file of the folder may be one of its slices.
        for (std::filesystem::directory_iterator entry(input, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->is_regular_file(error)) {
                files.push_back(entry->path());
            }
        }
    }
    for (const std::filesystem::path& file : files) {
        Input added{file, IdentifyInput(file)};
        for (const auto& output : m_outputs) {
            if (output->target.identity.SameFileAs(added.identity)) {
                throw OutputError("the output " + Quoted(output->target.given) + " is the input " +
                                  Quoted(file));
            }
        }
        m_inputs.push_back(std::move(added));
    }
}

void OutputSet::Add(const std::filesystem::path& target, std::vector<std::uint8_t> bytes) {
    // The bytes move into the writer, so the set owns them and the caller need not keep them until
    // Commit.
    Add(target, [bytes = std::move(bytes)](int fd) { WriteAll(fd, bytes); });
}

void OutputSet::Add(const std::filesystem::path& target, Writer writer) {
    if (m_committed) {
        throw std::logic_error("outputs added to a committed set");
    }
    auto output = std::make_unique<Output>();
    output->target = ResolveOutputTarget(target);
    output->writer = std::move(writer);
    // All comparisons come before the push_back, so a refused output never joins the set.
    for (const Input& input : m_inputs) {
        if (output->target.identity.SameFileAs(input.identity)) {
            throw OutputError("the output " + Quoted(target) + " is the input " +
                              Quoted(input.given));
        }
    }
    for (const auto& earlier : m_outputs) {
        if (output->target.identity.SameFileAs(earlier->target.identity)) {
            throw OutputError("the outputs " + Quoted(earlier->target.given) + " and " +
                              Quoted(target) + " are the same file");
        }
    }
    m_outputs.push_back(std::move(output));
}

void OutputSet::Commit(const std::function<void()>& beforeReplacing) {
    if (m_committed) {
        throw std::logic_error("an output set committed twice");
    }
    // Set before any work, so a commit that failed cannot be repeated either.
    m_committed = true;
    try {
        // Temporaries come first because bytes sent to a device or pipe cannot be taken back: a
        // full disk shows up here, before anything has been sent.
        for (const auto& output : m_outputs) {
            if (!output->target.inPlace) {
                WriteToTemporary(output->writer, output->target, output->temporary);
            }
        }
        for (const auto& output : m_outputs) {
            if (output->target.inPlace) {
                WriteInPlace(output->writer, output->target);
            }
        }
        // The last point before any target is replaced; an exception from the hook goes to the
        // handler below, and no rename takes place.
        if (beforeReplacing) {
            beforeReplacing();
        }
        const RenameGuard guard;
        for (const auto& output : m_outputs) {
            if (output->temporary) {
                try {
                    output->temporary->RenameOver(output->target.entry.filename().string());
                } catch (const std::system_error& error) {
                    Fail(output->target, error.code().message());
                }
            }
        }
    } catch (...) {
        for (const auto& output : m_outputs) {
            output->temporary.reset(); // only ours: the targets are as they were
        }
        throw;
    }
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    const DescriptorTransfer written = WriteFully(fd, bytes.data(), bytes.size());
    if (written.bytes != bytes.size()) {
        // A short write may come without an error number; EIO stands in, because code 0 would read
        // as success in the message.
        throw std::system_error(written.error != 0 ? written.error : EIO, std::generic_category());
    }
}
