#pragma once

// The views and the load against the machine's floor, measured side by side in one run.
//
// The floor of one view is the inverse 2-D FFT of its image (FFTW's complex-to-real
// n x n transform, measured plan, the same thread count) plus the bytes its taps must
// gather, (n/2 + 1) n half-slice samples of 8 bytes per tap (8 taps in the fast mode,
// 64 in the quality mode), at the bandwidth of a triad loop on the same threads. The
// floor of a load is FFTW's real-to-complex 3-D transform of the cube. Views are the
// medians of a 36-frame turntable about y. orvane-render's turntables of 36 and 360
// frames give the wall time each further PNG frame costs against its render, and a
// 72-frame run's system CPU is set against all of its CPU.

#include "bench/BenchVolumes.h"

#include <functional>
#include <string>

// Registers the Floor/... and Turntable/... benchmarks. `volumes` must outlive the run.
void RegisterFloorBenchmarks(BenchVolumes& volumes, int allThreads);

// Prints each goal as a ratio to its floor, from medians in milliseconds by benchmark
// name (0 for one not measured) and the figures the runs recorded themselves.
void PrintFloorSummary(const std::function<double(const std::string&)>& median, int allThreads);
