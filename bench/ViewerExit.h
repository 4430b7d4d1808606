#pragma once

// The viewer as a user meets it: started on a volume from the command line, and closed
// once it shows the volume. Each run is a child process of the real program on the X
// display of the benchmark's environment (bench/run.sh provides one), with its own
// settings folder inside the benchmark's temporary folder; one run first learns the
// plans, untimed.
//
//   Viewer/start-up/N:128   from the start of the process to its title naming the volume
//                           (loaded, first image formed)
//   Viewer/exit/N:n         from the request to close the main window (the steps of
//                           File > Exit) to the end of the process, after an n^3 volume

#include "bench/BenchVolumes.h"

#include <functional>
#include <string>

// Registers the figures above. `volumes` must outlive the benchmark run.
void RegisterViewerBenchmarks(BenchVolumes& volumes);

// Prints the exit times against the 0.3 s budget and against a 128^3 start-up.
void PrintViewerSummary(const std::function<double(const std::string&)>& median);
