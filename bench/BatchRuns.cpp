/*
 * Times orvane-render as a child process in two ways: one run that makes all 36 turntable frames,
 * and 36 runs of one frame each. Registration stores the volumes in a global through which both
 * benchmarks find their input and folder, so it must come first. The turntable benchmark leaves
 * the encode and render times from its JSON output in two more globals, and the summary, printed
 * after the runs, sets these beside the medians it is given.
 */
#include "bench/BatchRuns.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr int kFrames = 36;
constexpr int kEdge = 512;

// Borrowed, not owned. Null until RegisterBatchBenchmarks sets it, so Folder may be called only
// after that.
BenchVolumes* g_volumes = nullptr;
// From the turntable run's JSON lines: the encoders' time summed over all files, and
// the frames' render time.
double g_encodeMilliseconds = 0.0;
double g_renderMilliseconds = 0.0;

std::filesystem::path Folder() {
    return g_volumes->WisdomPath().parent_path() / "batch";
}

} // namespace

bool RunRenderTool(const std::vector<std::string>& args, const std::filesystem::path& out,
                   const std::filesystem::path& settingsFolder, struct rusage* usage) {
    const std::string settings = settingsFolder.string();
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
        // O_CLOEXEC closes these two descriptors at execv, but not their dup2 copies on standard
        // output and error, which the tool inherits.
        const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Failures here and at execv leave by _exit with a non-zero code: the parent then returns
        // false, and output buffers copied by fork are not flushed a second time.
        if (output < 0 || null < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
            ::dup2(null, STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        // execv takes writable char pointers, so `tool` and `words` are copies, which must stay
        // unchanged while `argv` points into them.
        std::vector<char*> argv;
        std::string tool = ORVANE_RENDER_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> words = args;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ignored {};
    // WEXITSTATUS has a meaning only after WIFEXITED, so a child killed by a signal counts as
    // failed.
    return ::wait4(child, &status, 0, usage != nullptr ? usage : &ignored) == child &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double SumOfJsonField(const std::filesystem::path& lines, const std::string& field) {
    double sum = 0.0;
    for (const double value : JsonFieldValues(lines, field)) {
        sum += value;
    }
    return sum;
}

std::vector<double> JsonFieldValues(const std::filesystem::path& lines, const std::string& field) {
    std::ifstream in(lines);
    std::string line;
    std::vector<double> values;
    // The quotes and the colon make the whole name match: "ms" does not find "encode_ms". Only the
    // first match on a line is taken, lines without the field add nothing, and a file that cannot
    // be opened gives an empty list.
    const std::string key = "\"" + field + "\":";
    while (std::getline(in, line)) {
        const auto at = line.find(key);
        if (at != std::string::npos) {
            values.push_back(std::strtod(line.c_str() + at + key.size(), nullptr));
        }
    }
    return values;
}

namespace {

bool RunTool(const std::vector<std::string>& args, const std::filesystem::path& out) {
    return RunRenderTool(args, out, Folder() / "settings", nullptr);
}

void PrepareFolder(benchmark::State& state) {
    std::filesystem::create_directories(Folder() / "settings");
    // Plans learnt and the volume in the page cache before anything is timed.
    if (!RunTool({g_volumes->Volume(kEdge).string(), "-o", (Folder() / "warm.png").string()},
                 Folder() / "warm.out")) {
        // Once the state is skipped, the caller's loop over it runs no iterations.
        state.SkipWithError("orvane-render failed");
    }
}

void TurntableBench(benchmark::State& state) {
    PrepareFolder(state);
    const std::filesystem::path json = Folder() / "turn.json";
    for (auto _ : state) {
        if (!RunTool({g_volumes->Volume(kEdge).string(), "-o", (Folder() / "turn.png").string(),
                      "--turntable", std::to_string(kFrames), "--json", "--quiet"},
                     json)) {
            state.SkipWithError("orvane-render --turntable failed");
            break;
        }
    }
    // Parsed after the loop to keep it out of the timing. Each run truncates the file, so the sums
    // cover the last run only.
    g_encodeMilliseconds = SumOfJsonField(json, "encode_ms");
    g_renderMilliseconds = SumOfJsonField(json, "render_ms");
}

void SeparateRunsBench(benchmark::State& state) {
    PrepareFolder(state);
    for (auto _ : state) {
        for (int k = 0; k < kFrames; ++k) {
            // The drag grows in steps of ten: k = 1 gives "10,0" and k = 35 gives "350,0". All 36
            // processes make up one iteration, so its time compares directly with one turntable
            // run.
            if (!RunTool({g_volumes->Volume(kEdge).string(), "-o", (Folder() / "one.png").string(),
                          "--drag", std::to_string(360 * k / kFrames) + ",0", "--quiet"},
                         Folder() / "one.out")) {
                state.SkipWithError("orvane-render failed");
                return;
            }
        }
    }
}

void PrintLine(const char* label, double value, const char* unit, const char* target) {
    // Callers pass 0 for a ratio whose medians are missing, so that it is not printed as a figure.
    if (value <= 0.0) {
        std::printf("  %-68s   (not measured)\n", label);
        return;
    }
    std::printf("  %-68s %8.2f%s   %s\n", label, value, unit, target);
}

} // namespace

void RegisterBatchBenchmarks(BenchVolumes& volumes) {
    g_volumes = &volumes;
    const std::string edge = "/N:" + std::to_string(kEdge);
    // PrintBatchSummary looks the medians up by these names, so both places must spell them alike;
    // the 36 in them is plain text and does not follow kFrames.
    for (const auto& [name, function] :
         {std::pair{"BatchRender/turntable:36" + edge, &TurntableBench},
          std::pair{"BatchRender/separate-runs:36" + edge, &SeparateRunsBench}}) {
        benchmark::RegisterBenchmark(name.c_str(), function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(1);
    }
}

void PrintBatchSummary(const std::function<double(const std::string&)>& median) {
    const std::string edge = "/N:" + std::to_string(kEdge);
    const double series = median("BatchRender/turntable:36" + edge);
    const double separate = median("BatchRender/separate-runs:36" + edge);
    const double load = median("LoadVolume" + edge + "/threads:all");
    const double view = median("RenderSlice/oblique" + edge + "/threads:all");
    // What one load and 36 views take by themselves: 200 ms and 20 ms give 200 + 36 * 20 = 920 ms,
    // and a run of 1380 ms then prints as 1.50.
    const double budget = load + kFrames * view;
    std::printf("\nBatch rendering (orvane-render, 36 frames of the 512^3 phantom):\n");
    PrintLine("one --turntable 36 run / (load + 36 views)",
              series > 0.0 && budget > 0.0 ? series / budget : 0.0, "", "target <= 2");
    PrintLine("36 separate runs / one --turntable 36 run",
              series > 0.0 && separate > 0.0 ? separate / series : 0.0, "", "(record)");
    PrintLine("one --turntable 36 run", series, " ms", "target < 1500 ms");
    PrintLine("36 separate runs", separate, " ms", "(record)");
    PrintLine("the frames' renders, summed", series > 0.0 ? g_renderMilliseconds : 0.0, " ms",
              "(record)");
    PrintLine("PNG compression, summed over the encoder threads",
              series > 0.0 ? g_encodeMilliseconds : 0.0, " ms", "(record)");
    // The encoders' time is summed over threads, so the share can pass 100 %: four threads of 300
    // ms each in a run of 1000 ms give 120 %.
    PrintLine("  as a share of the run's wall time",
              series > 0.0 ? 100.0 * g_encodeMilliseconds / series : 0.0, " %", "(record)");
}
