#include "output/TemporaryFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <climits>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

namespace {

// The signal handler's view of our temporaries. A slot is claimed and its name filled
// (kFilling), then marked kCreating while the file is created, and kLive once that
// succeeded, so the handler never reads a half-written name and never removes a file
// that is not ours. The handler may run on any thread: one that finds a slot being
// created waits until the creating thread, which keeps the signals blocked meanwhile,
// has either made the file or given the slot up. A thread that would create a file
// after a handler has begun removing them stops instead.
enum SlotState : int { kFree = 0, kFilling = 1, kCreating = 2, kLive = 3 };

struct Slot {
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

constexpr std::size_t kSlotCount = 1024;
std::array<Slot, kSlotCount> g_slots;

// The number of rename sets in progress, or kDying once a handler has started
// removing the temporaries.
constexpr int kDying = 1 << 30;
std::atomic<int> g_renaming{0};
std::atomic<int> g_deferredSignal{0};

// SIGPIPE too: a pipe target whose reader went away ends the program as it always
// did, but without leaving the other outputs' temporaries behind.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

extern "C" void RemoveTemporariesAndDie(int signal) {
    const int savedErrno = errno;
    int state = g_renaming.load();
    for (;;) {
        if ((state & kDying) != 0) { // another thread is already ending the process
            errno = savedErrno;
            return;
        }
        if (state != 0) { // renames in progress: they finish, then raise it again
            g_deferredSignal.store(signal);
            errno = savedErrno;
            return;
        }
        if (g_renaming.compare_exchange_weak(state, kDying)) {
            break;
        }
    }
    for (Slot& slot : g_slots) {
        int slotState = slot.state.load();
        while (slotState == kCreating) { // on another thread, which does not take signals
            slotState = slot.state.load();
        }
        if (slotState == kLive) {
            ::unlinkat(slot.folder, slot.name, 0);
        }
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal); // delivered, with the default action, when this handler returns
}

void InstallHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kCleanupSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
                continue; // ignored, or the program handles it itself
            }
            struct sigaction ours {};
            ours.sa_handler = RemoveTemporariesAndDie;
            sigemptyset(&ours.sa_mask);
            for (const int other : kCleanupSignals) {
                sigaddset(&ours.sa_mask, other);
            }
            ::sigaction(signal, &ours, nullptr);
        }
    });
}

int ClaimSlot(int folder, const std::string& name) {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
            g_slots[i].folder = folder;
            std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
            return static_cast<int>(i);
        }
    }
    throw std::system_error(EMFILE, std::generic_category(), "too many temporary files at once");
}

void ReleaseSlot(int slot) {
    if (slot >= 0) {
        g_slots[static_cast<std::size_t>(slot)].state.store(kFree);
    }
}

// Keeps the cleanup signals from the calling thread while it lives, so that a handler
// never waits on its own thread for a creation that it interrupted.
class BlockedSignals {
public:
    BlockedSignals() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : kCleanupSignals) {
            sigaddset(&blocked, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &blocked, &m_previous);
    }
    ~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t m_previous{};
};

// Creates the file of a claimed slot, or returns -1 with errno set. The slot is
// kCreating exactly while the file may exist without being marked ours.
int CreateInSlot(int slot, int folder, const std::string& name, mode_t mode) {
    Slot& claimed = g_slots[static_cast<std::size_t>(slot)];
    const BlockedSignals blocked;
    claimed.state.store(kCreating);
    if ((g_renaming.load() & kDying) != 0) { // a handler is removing the temporaries
        claimed.state.store(kFree);
        for (;;) {
            ::pause(); // the process ends when that handler returns
        }
    }
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    claimed.state.store(fd >= 0 ? kLive : kFilling);
    errno = error;
    return fd;
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 8> noise{};
    if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
        std::random_device device;
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(device());
        }
    }
    std::string suffix;
    for (const unsigned char byte : noise) {
        suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
    }
    return suffix;
}

// NAME.XXXXXXXX.part, with NAME shortened where the whole would exceed a file name.
std::string TemporaryName(const std::string& targetName) {
    constexpr std::size_t kExtra = 1 + 8 + 5;
    const std::size_t keep = std::min(targetName.size(), std::size_t{NAME_MAX} - kExtra);
    return targetName.substr(0, keep) + "." + RandomSuffix() + ".part";
}

} // namespace

TemporaryFile::TemporaryFile(int folder, const std::string& targetName, std::optional<mode_t> mode)
    : m_folder(::fcntl(folder, F_DUPFD_CLOEXEC, 0)) {
    if (!m_folder) {
        throw std::system_error(errno, std::generic_category());
    }
    InstallHandlersOnce();
    // A kept mode is applied once the file exists and is still empty; until then
    // nobody else may read it.
    const mode_t createMode = mode ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(targetName);
        const int slot = ClaimSlot(m_folder.get(), name);
        const int fd = CreateInSlot(slot, m_folder.get(), name, createMode);
        if (fd >= 0) {
            m_fd = UniqueFd(fd);
            m_name = std::move(name);
            m_slot = slot;
            break;
        }
        const int error = errno;
        ReleaseSlot(slot);
        if (error != EEXIST) {
            throw std::system_error(error, std::generic_category());
        }
    }
    if (!m_fd) {
        throw std::system_error(EEXIST, std::generic_category());
    }
    if (mode && ::fchmod(m_fd.get(), *mode) != 0) {
        const int error = errno;
        ::unlinkat(m_folder.get(), m_name.c_str(), 0);
        ReleaseSlot(m_slot);
        throw std::system_error(error, std::generic_category());
    }
}

TemporaryFile::~TemporaryFile() {
    if (m_slot >= 0) {
        m_fd.Close();
        ::unlinkat(m_folder.get(), m_name.c_str(), 0);
        ReleaseSlot(m_slot);
    }
}

void TemporaryFile::Finish() {
    if (::fsync(m_fd.get()) != 0 && errno != EINVAL) {
        throw std::system_error(errno, std::generic_category());
    }
    if (m_fd.Close() != 0) {
        throw std::system_error(errno, std::generic_category());
    }
}

void TemporaryFile::RenameOver(const std::string& targetName) {
    if (::renameat(m_folder.get(), m_name.c_str(), m_folder.get(), targetName.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    ReleaseSlot(m_slot);
    m_slot = -1;
}

RenameGuard::RenameGuard() {
    int state = g_renaming.load();
    for (;;) {
        if ((state & kDying) != 0) { // a handler is removing the temporaries and ending us
            for (;;) {
                ::pause();
            }
        }
        if (g_renaming.compare_exchange_weak(state, state + 1)) {
            return;
        }
    }
}

RenameGuard::~RenameGuard() {
    if (g_renaming.fetch_sub(1) == 1) {
        const int signal = g_deferredSignal.exchange(0);
        if (signal != 0) {
            ::raise(signal);
        }
    }
}
