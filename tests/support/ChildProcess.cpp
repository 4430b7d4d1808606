/*
 * Runs a callable in a forked child and reports its captured output and how it ended. The parent
 * makes two pipes, forks, drains both pipes to their ends and only then reaps the child, an order
 * that keeps either side from blocking on the other. Running a program is the same path with an
 * exec as the callable. Dropping root's rights ends the process on failure and so belongs in the
 * child, while handing over a folder reports failure by throwing.
 */
#include "tests/support/ChildProcess.h"

#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return Pipe{fds[0], fds[1]};
}

// Reads both pipes to their ends together, so that neither can fill and block the child.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // A closed write end sets POLLHUP in revents even though only POLLIN was asked for, so
            // any non-zero value leads to the read, which then returns 0 at the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor and gives it zero revents, so the finished
                // pipe keeps its slot and the index still matches its sink.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ChildResult RunInChild(const std::function<int()>& body) {
    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    // Text still buffered here would be copied into the child by fork and flushed a second time,
    // into the captured output.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(out.write, STDOUT_FILENO);
        ::dup2(err.write, STDERR_FILENO);
        ::close(out.read);
        ::close(err.read);
        ::close(out.write);
        ::close(err.write);
        const int code = body();
        // _exit does not flush stdio, so without this the body's buffered output would be lost.
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(out.write);
    ::close(err.write);
    ChildResult result;
    // The end of a pipe is seen only once every write end is closed, hence the two closes above.
    // Waiting for the child before draining could hang, as a child with a full pipe cannot exit.
    Drain(out.read, err.read, result.out, result.err);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    // A body returning 3 gives exited true, exitCode 3, signal 0; a child killed by signal 11
    // gives false, -1, 11. Only the low 8 bits of the return value survive, so 256 reads as 0.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

ChildResult RunProgram(const std::vector<std::string>& argv) {
    return RunInChild([&argv] { return ExecProgram(argv); });
}

int ExecProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        // The pointers borrow the strings' storage, so argv must stay unchanged until the exec;
        // execv does not write through them.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("execv");
    return 127;
}

std::string Describe(const ChildResult& result) {
    std::string how = result.exited ? "exited with " + std::to_string(result.exitCode)
                                    : "killed by signal " + std::to_string(result.signal);
    return how + "; stdout: [" + result.out + "] stderr: [" + result.err + "]";
}

void DropRootRights() {
    // Groups first: once the user id is dropped, the group ids can no longer change.
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
        std::perror("dropping root's rights");
        std::fflush(nullptr);
        ::_exit(125);
    }
}

void GiveToUnprivileged(const std::filesystem::path& path) {
    auto give = [](const std::filesystem::path& entry) {
        if (::lchown(entry.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
            throw std::filesystem::filesystem_error(
                "lchown", entry, std::error_code(errno, std::generic_category()));
        }
    };
    give(path);
    // symlink_status does not follow a link, so for a link to a folder only the link itself
    // changes owner. The iterator does not descend into linked folders either.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            give(entry.path());
        }
    }
}
