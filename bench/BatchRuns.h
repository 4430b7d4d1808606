#pragma once

// orvane-render as a script runs it: one run that renders a 36-frame turntable of the
// 512^3 phantom, against 36 runs of one frame each. The runs are child processes with
// their own settings folder (the plans' wisdom) inside the benchmark's temporary folder.

#include "bench/BenchVolumes.h"

#include <functional>
#include <string>

// Registers BatchRender/turntable:36/N:512 and BatchRender/separate-runs:36/N:512.
// `volumes` must outlive the benchmark run.
void RegisterBatchBenchmarks(BenchVolumes& volumes);

// Prints the batch figures and their ratios to the load and view medians, which
// `median` gives by benchmark name (0 for one not measured).
void PrintBatchSummary(const std::function<double(const std::string&)>& median);
