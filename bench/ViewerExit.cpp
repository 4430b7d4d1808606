// Finds the viewer's main window by its title through Xlib, asks it to close as the
// window manager's close button does (WM_DELETE_WINDOW; the program then runs the same
// steps as File > Exit) and waits for the process. Xlib stays in this file.
#include "bench/ViewerExit.h"

#include "bench/PrintRatio.h"

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

BenchVolumes* g_volumes = nullptr;
constexpr auto kGiveUp = std::chrono::seconds(120);

std::filesystem::path Settings() {
    return g_volumes->WisdomPath().parent_path() / "viewer-settings";
}

// Windows come and go while the tree is searched; a request about one that has just gone
// fails, which is no reason to end the benchmark as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The first window below `window` whose title is `title`; 0 when there is none.
Window FindTitled(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool found = title == name;
        XFree(name);
        if (found) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = FindTitled(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

pid_t StartViewer(const std::filesystem::path& volume) {
    const std::string settings = Settings().string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        std::string viewer = ORVANE_VIEWER_PATH;
        std::string path = volume.string();
        char* argv[] = {viewer.data(), path.data(), nullptr};
        ::execv(viewer.c_str(), argv);
        ::_exit(127);
    }
    return child;
}

struct ViewerRun {
    double startSeconds = 0.0; // to the title naming the volume
    double exitSeconds = 0.0;  // from the close request to the end of the process
    bool ok = false;
};

// One start, load and close of the viewer on `volume`.
ViewerRun RunViewer(Display* display, const std::filesystem::path& volume) {
    ViewerRun run;
    const Clock::time_point started = Clock::now();
    const pid_t child = StartViewer(volume);
    if (child < 0) {
        return run;
    }
    const std::string title = "Orvane - " + volume.filename().string();
    Window window = 0;
    while (window == 0 && Clock::now() - started < kGiveUp) {
        window = FindTitled(display, DefaultRootWindow(display), title);
        if (window == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    run.startSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (window == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return run;
    }
    // The first image reaches the screen; then the user closes the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Clock::time_point asked = Clock::now();
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    int status = 0;
    const bool ended = ::waitpid(child, &status, 0) == child;
    run.exitSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
    run.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs the viewer once untimed (plans learnt, the file in the page cache), then times
// start-up or exit as the state asks.
void ViewerBench(benchmark::State& state, int edge, bool exit) {
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    XSetErrorHandler(IgnoreXError);
    if (!display) {
        state.SkipWithError("no X display (bench/run.sh starts one when there is none)");
        return;
    }
    std::filesystem::create_directories(Settings());
    const std::filesystem::path volume = g_volumes->Volume(edge);
    if (!RunViewer(display.get(), volume).ok) {
        state.SkipWithError("the viewer did not show the volume and close");
        return;
    }
    for (auto _ : state) {
        const ViewerRun run = RunViewer(display.get(), volume);
        if (!run.ok) {
            state.SkipWithError("the viewer did not show the volume and close");
            return;
        }
        state.SetIterationTime(exit ? run.exitSeconds : run.startSeconds);
    }
}

} // namespace

void RegisterViewerBenchmarks(BenchVolumes& volumes) {
    g_volumes = &volumes;
    struct Figure {
        const char* name;
        int edge;
        bool exit;
    };
    for (const Figure figure :
         {Figure{"Viewer/start-up/N:128", 128, false}, Figure{"Viewer/exit/N:128", 128, true},
          Figure{"Viewer/exit/N:512", 512, true}}) {
        benchmark::RegisterBenchmark(
            figure.name,
            [figure](benchmark::State& state) { ViewerBench(state, figure.edge, figure.exit); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
}

void PrintViewerSummary(const std::function<double(const std::string&)>& median) {
    const double exit512 = median("Viewer/exit/N:512");
    const double exit128 = median("Viewer/exit/N:128");
    const double start128 = median("Viewer/start-up/N:128");
    std::printf("\nThe viewer, started on a volume and closed (medians):\n");
    for (const auto& [label, value] : {std::pair{"exit after a 512^3 volume", exit512},
                                       std::pair{"exit after a 128^3 volume", exit128},
                                       std::pair{"start-up on a 128^3 volume", start128}}) {
        if (value > 0.0) {
            std::printf("  %-68s %10.3f ms\n", label, value);
        } else {
            std::printf("  %-68s   (not measured)\n", label);
        }
    }
    PrintRatio("exit after 512^3 / the budget of 300 ms", exit512, 300.0, "<= 1");
    PrintRatio("exit after 512^3 / start-up on 128^3", exit512, start128, "well below 1");
}
