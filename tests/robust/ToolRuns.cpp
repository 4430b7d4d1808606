/*
 * Runs the render program in forked children, waited for or left running, and turns exit statuses,
 * PNG files and file bytes into values that tests can compare. The argument strings and their
 * pointer array are built in the parent, so the child allocates nothing for them after the fork.
 * The child then goes through PrepareChild, rearranges its descriptors and ends in Exec. A pid
 * from one of the Start functions should be handed to WaitForChild, which reaps it.
 */
#include "tests/robust/ToolRuns.h"

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::vector<std::string> ToolArgv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVANE_RENDER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Only system calls from here on: the caller has forked.
void PrepareChild() {
    // A signal that is ignored stays ignored across execv, so one the test runner ignores would
    // otherwise be ignored in the tool too.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM}) {
        ::signal(signal, SIG_DFL);
    }
    // The blocked-signal mask also survives execv, as does a pending alarm, so the time limit set
    // here covers the tool itself.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::alarm(kToolTimeoutSeconds);
}

// Returns from execv only when it fails. _exit then skips the exit handlers and stdio buffers
// copied from the parent.
[[noreturn]] void Exec(const std::vector<char*>& argv) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// The pointers lead into the strings of argv, which must outlive them unchanged. Two arguments
// give three strings with the program path, and four pointers with the closing null that execv
// needs.
std::vector<char*> Pointers(std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildResult RunRenderTool(const std::vector<std::string>& args, const std::string& stdoutPath) {
    std::vector<std::string> argv = ToolArgv(args);
    const std::vector<char*> pointers = Pointers(argv);
    return RunInChild([&] {
        PrepareChild();
        if (!stdoutPath.empty()) {
            // Without O_CREAT the target must already exist. Exit code 126 marks a failed
            // redirection, 127 a failed execv.
            const int fd = ::open(stdoutPath.c_str(), O_WRONLY);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
                ::_exit(126);
            }
            ::close(fd);
        }
        Exec(pointers);
        return 127;
    });
}

ChildResult RunRenderToolWithoutRootRights(const std::vector<std::string>& args,
                                           const std::filesystem::path& settings) {
    std::vector<std::string> argv = ToolArgv(args);
    const std::vector<char*> pointers = Pointers(argv);
    return RunInChild([&] {
        PrepareChild();
        ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
        // Dropped in the child alone, so the test process keeps its own rights.
        DropRootRights();
        Exec(pointers);
        return 127;
    });
}

ChildResult RunRenderToolWithoutStandardInput(const std::vector<std::string>& args) {
    std::vector<std::string> argv = ToolArgv(args);
    const std::vector<char*> pointers = Pointers(argv);
    return RunInChild([&] {
        PrepareChild();
        ::close(STDIN_FILENO);
        Exec(pointers);
        return 127;
    });
}

ChildResult RunRenderToolIntoClosedPipe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = ToolArgv(args);
    const std::vector<char*> pointers = Pointers(argv);
    // The reading end is closed before the fork, so the child inherits no copy that would keep the
    // pipe readable. A write then raises SIGPIPE, whose default action PrepareChild restored.
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ::close(ends[0]); // nobody will ever read it
    ChildResult result = RunInChild([&] {
        PrepareChild();
        if (::dup2(ends[1], STDOUT_FILENO) < 0) {
            ::_exit(126);
        }
        ::close(ends[1]);
        Exec(pointers);
        return 127;
    });
    ::close(ends[1]);
    return result;
}

pid_t StartRenderTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = ToolArgv(args);
    const std::vector<char*> pointers = Pointers(argv);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        PrepareChild();
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        Exec(pointers);
    }
    return pid;
}

pid_t StartPipeReader(const std::filesystem::path& pipe, const std::filesystem::path& into) {
    const std::string from = pipe.string();
    const std::string to = into.string();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::alarm(kToolTimeoutSeconds);
        // Opening a named pipe blocks until a writer opens it; the alarm bounds that wait.
        const int in = ::open(from.c_str(), O_RDONLY);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buffer[4096];
        ssize_t got = 0;
        // Ends at 0 for end of file or -1 for an error: the first exits with 0, the second with 1,
        // and a short write with 2.
        while (in >= 0 && out >= 0 && (got = ::read(in, buffer, sizeof buffer)) > 0) {
            if (::write(out, buffer, static_cast<std::size_t>(got)) != got) {
                ::_exit(2);
            }
        }
        ::_exit(in >= 0 && out >= 0 && got == 0 ? 0 : 1);
    }
    return pid;
}

ChildResult WaitForChild(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult result;
    result.exited = WIFEXITED(status);
    // A child killed by its alarm gives exited false, exitCode -1 and signal SIGALRM.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

GreyPng DecodePngFile(const std::filesystem::path& path) {
    GreyPng png;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return png;
    }
    image.format = PNG_FORMAT_GRAY;
    // The size depends on the format, so that is set first: 3 × 2 grey pixels take 6 bytes. A file
    // damaged further on still leaves sizes and pixels filled in, so check valid before using
    // them.
    png.pixels.resize(PNG_IMAGE_SIZE(image));
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    png.valid = png_image_finish_read(&image, nullptr, png.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return png;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
