#pragma once

#include "bench/BenchVolumes.h"

#include <cstdint>
#include <functional>
#include <string>

// The quality mode's figures beside the fast mode's, measured side by side: an oblique
// view at N = 256 and 512 on all threads and at 512 on one, the load of 512³ with
// wisdom, and the peak memory of that load in a fresh process.
class QualityBench {
public:
    explicit QualityBench(BenchVolumes& volumes) : m_volumes(volumes) {}

    // The peak resident memory of a fresh process loading 512³ in each mode, one after
    // the other; before the timings.
    void MeasurePeaks(int threads);
    void Register(int threads);
    // The ratios, from medians in milliseconds by benchmark name.
    void PrintSummary(const std::function<double(const std::string&)>& median) const;

private:
    BenchVolumes& m_volumes;
    std::int64_t m_peakFast = -1;
    std::int64_t m_peakQuality = -1;
};
