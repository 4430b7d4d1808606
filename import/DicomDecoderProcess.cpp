// The JPEG family is decoded in a child process: GDCM's wrappers of those codecs end
// the program at an assertion on a malformed stream, and there is no checking such a
// stream short of decoding it. The child (orvane-dicom-decoder) writes the pixels to a
// pipe; the parent takes them only when the child exits cleanly with every byte.

#include "import/DicomPixelDecode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

// ORVANE_DICOM_DECODER names another decoder (the tests' and the fuzzer's builds);
// otherwise the one built beside this library.
std::string DecoderPath() {
    const char* chosen = std::getenv("ORVANE_DICOM_DECODER");
    return chosen != nullptr && *chosen != '\0' ? chosen : ORVANE_DICOM_DECODER_PATH;
}

// Owns the spawn's file actions.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

std::vector<std::byte> DecodeDicomFileApart(const std::filesystem::path& file,
                                            const DicomPixelLayout& layout) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return {};
    }
    const std::string decoder = DecoderPath();
    const std::string path = file.string();
    const std::string numbers[] = {std::to_string(layout.width), std::to_string(layout.height),
                                   std::to_string(layout.bitsAllocated),
                                   std::to_string(layout.bitsStored),
                                   std::to_string(layout.pixelRepresentation)};
    char* argv[] = {const_cast<char*>(decoder.c_str()),    const_cast<char*>(path.c_str()),
                    const_cast<char*>(numbers[0].c_str()), const_cast<char*>(numbers[1].c_str()),
                    const_cast<char*>(numbers[2].c_str()), const_cast<char*>(numbers[3].c_str()),
                    const_cast<char*>(numbers[4].c_str()), nullptr};
    FileActions actions;
    // The pixels on its standard output; nothing in, and nothing of GDCM's on a terminal.
    posix_spawn_file_actions_adddup2(actions.get(), pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, decoder.c_str(), actions.get(), nullptr, argv, environ);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return {};
    }
    // One byte more than the image needs, so that a longer answer is caught.
    std::vector<std::byte> bytes(layout.Bytes() + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(pipe[0], bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != layout.Bytes()) {
        return {};
    }
    bytes.resize(got);
    return bytes;
}
