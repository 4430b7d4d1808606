// The JPEG family is decoded in a child process: GDCM's wrappers of those codecs end
// the program at an assertion on a malformed stream, and there is no checking such a
// stream short of decoding it. The child (orvane-dicom-decoder) answers requests on a
// socket; the reader takes pixels only from a complete answer. A socket rather than
// pipes, so that writing to a child that died is an error, not a SIGPIPE.

#include "import/DicomPixelDecode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

extern char** environ;

namespace {

// ORVANE_DICOM_DECODER names another decoder. Otherwise an installed program runs the
// one installed with it, found from its own folder (the install's layout, wherever its
// prefix is), and a program that has none there, as in the build tree, the one built
// beside this library.
std::string DecoderPath() {
    const char* chosen = std::getenv("ORVANE_DICOM_DECODER");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed =
            (program.parent_path() / ORVANE_DICOM_DECODER_FROM_BINDIR).lexically_normal();
        if (::access(installed.c_str(), X_OK) == 0) {
            return installed.string();
        }
    }
    return ORVANE_DICOM_DECODER_PATH;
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

DicomDecoderProcess::~DicomDecoderProcess() {
    Stop();
}

bool DicomDecoderProcess::Start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    const std::string decoder = DecoderPath();
    char* argv[] = {const_cast<char*>(decoder.c_str()), nullptr};
    FileActions actions;
    // Requests in, pixels out, and nothing of GDCM's on a terminal.
    posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, decoder.c_str(), actions.get(), nullptr, argv, environ);
    theirs.Close();
    if (spawned != 0) {
        return false;
    }
    m_socket = std::move(ours);
    m_pid = child;
    return true;
}

void DicomDecoderProcess::Stop() noexcept {
    // The decoder ends when its requests do.
    m_socket.Close();
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

std::vector<std::byte> DicomDecoderProcess::Decode(const std::filesystem::path& file,
                                                   const DicomPixelLayout& layout) {
    m_couldNotStart = !m_socket && !Start();
    if (m_couldNotStart) {
        return {};
    }
    std::uint8_t decoded = 0;
    std::vector<std::byte> bytes(layout.Bytes());
    if (!WriteDicomRequest(m_socket.get(), file, layout) ||
        !ReceiveDicomBytes(m_socket.get(), &decoded, 1)) {
        Stop(); // it died; the next request starts another
        return {};
    }
    if (decoded != 1) {
        return {};
    }
    if (!ReceiveDicomBytes(m_socket.get(), bytes.data(), bytes.size())) {
        Stop();
        return {};
    }
    return bytes;
}
