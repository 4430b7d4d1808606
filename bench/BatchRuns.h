#pragma once

// orvane-render as a script runs it: one run that renders a 36-frame turntable of the
// 512^3 phantom, against 36 runs of one frame each. The runs are child processes with
// their own settings folder (the plans' wisdom) inside the benchmark's temporary folder.

#include "bench/BenchVolumes.h"

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Runs orvane-render with `args` in a child process whose settings (the plans' wisdom)
// live in `settingsFolder`, its standard output into `out` and its standard error
// discarded; its resource usage into *usage when given. True when it exited with 0.
bool RunRenderTool(const std::vector<std::string>& args, const std::filesystem::path& out,
                   const std::filesystem::path& settingsFolder, struct rusage* usage = nullptr);
// The values of one numeric field over JSON lines such as {"...","encode_ms":1.2345},
// in order, and their sum.
std::vector<double> JsonFieldValues(const std::filesystem::path& lines, const std::string& field);
double SumOfJsonField(const std::filesystem::path& lines, const std::string& field);

// Registers BatchRender/turntable:36/N:512 and BatchRender/separate-runs:36/N:512.
// `volumes` must outlive the benchmark run.
void RegisterBatchBenchmarks(BenchVolumes& volumes);

// Prints the batch figures and their ratios to the load and view medians, which
// `median` gives by benchmark name (0 for one not measured).
void PrintBatchSummary(const std::function<double(const std::string&)>& median);
