// The JPEG family is decoded in a child process: GDCM's wrappers of those codecs end
// the program at an assertion on a malformed stream, and there is no checking such a
// stream short of decoding it. The child (orvane-dicom-decoder) answers requests on a
// socket; the reader takes pixels only from a complete answer. A socket rather than
// pipes, so that writing to a child that died is an error, not a SIGPIPE. Each reply is
// awaited with a deadline: a decoder stopped, stalled or replaced by something that never
// answers would otherwise hold the load for ever.

#include "import/DicomPixelDecode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "import/HeaderText.h"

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

std::chrono::milliseconds TimeLimitFromEnvironment() {
    const char* chosen = std::getenv("ORVANE_DICOM_DECODER_TIME_LIMIT");
    const std::optional<double> seconds =
        chosen != nullptr ? ParseDouble(chosen) : std::optional<double>();
    if (seconds && *seconds > 0.0 && *seconds < 86400.0) {
        return std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000.0));
    }
    return std::chrono::seconds(30);
}

// Owns the spawn's attributes.
class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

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

DicomDecoderProcess::DicomDecoderProcess() : m_timeLimit(TimeLimitFromEnvironment()) {}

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
    // A process group of its own, so that whatever it starts is killed with it.
    SpawnAttributes attributes;
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, decoder.c_str(), actions.get(), attributes.get(), argv, environ);
    theirs.Close();
    if (spawned != 0) {
        return false;
    }
    m_socket = std::move(ours);
    m_pid = child;
    return true;
}

void DicomDecoderProcess::Stop() noexcept {
    // The decoder ends when its requests do; one that does not soon (stopped, or
    // stalled in a stream) is killed.
    m_socket.Close();
    if (m_pid <= 0) {
        return;
    }
    for (int wait = 0; wait < 100; ++wait) {
        int status = 0;
        const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
        if (reaped == m_pid || (reaped < 0 && errno != EINTR)) {
            ::kill(-m_pid, SIGKILL); // what it left behind in its group
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
}

void DicomDecoderProcess::Kill() noexcept {
    m_socket.Close();
    if (m_pid <= 0) {
        return;
    }
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

DicomDecodeFailure DicomDecoderProcess::Reap() noexcept {
    m_socket.Close();
    int status = 0;
    pid_t reaped = -1;
    // Its end of the stream is closed, so it is ending; one that does not end soon is
    // killed below.
    for (int wait = 0; wait < 100 && reaped != m_pid; ++wait) {
        reaped = ::waitpid(m_pid, &status, WNOHANG);
        if (reaped < 0 && errno != EINTR) {
            break;
        }
        if (reaped != m_pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (reaped != m_pid) {
        Kill();
        return DicomDecodeFailure::Ended;
    }
    ::kill(-m_pid, SIGKILL); // what it left behind in its group
    m_pid = -1;
    // The ways GDCM's codecs end on a malformed stream, and the decoder's own time limit:
    // the file's pixel data is to blame. Any other end is the decoder's.
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
        case SIGABRT:
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGALRM:
            return DicomDecodeFailure::Undecodable;
        default:
            break;
        }
    }
    return DicomDecodeFailure::Ended;
}

std::vector<std::byte> DicomDecoderProcess::Decode(const std::filesystem::path& file,
                                                   const DicomPixelLayout& layout) {
    m_failure = DicomDecodeFailure::None;
    if (!m_socket && !Start()) {
        m_failure = DicomDecodeFailure::CouldNotStart;
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
    // The next request starts another decoder.
    const auto failed = [&](DicomReceipt receipt) {
        if (receipt == DicomReceipt::TimedOut) {
            Kill();
            m_failure = DicomDecodeFailure::Stalled;
        } else {
            m_failure = Reap();
        }
        return std::vector<std::byte>();
    };
    if (!WriteDicomRequest(m_socket.get(), file, layout)) {
        return failed(DicomReceipt::Ended);
    }
    std::uint8_t decoded = 0;
    if (const DicomReceipt receipt = ReceiveDicomBytesBy(m_socket.get(), &decoded, 1, deadline);
        receipt != DicomReceipt::Received) {
        return failed(receipt);
    }
    if (decoded == 0) {
        m_failure = DicomDecodeFailure::Undecodable;
        return {};
    }
    if (decoded != 1) {
        Kill();
        m_failure = DicomDecodeFailure::Garbled;
        return {};
    }
    std::vector<std::byte> bytes(layout.Bytes());
    if (const DicomReceipt receipt =
            ReceiveDicomBytesBy(m_socket.get(), bytes.data(), bytes.size(), deadline);
        receipt != DicomReceipt::Received) {
        return failed(receipt);
    }
    return bytes;
}
