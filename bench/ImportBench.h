#pragma once

#include "bench/BenchVolumes.h"

#include <cstdint>
#include <functional>
#include <string>

// The import layer's figures: the same 512³ int16 voxels (the phantom with noise, so
// that they compress as real scans do) opened as .dat, .nii and .nii.gz, and the
// .nii.gz's member inflated whole by zlib, libdeflate and ISA-L.
class ImportBench {
public:
    // Writes the three files next to `volumes`' phantoms (a few seconds).
    explicit ImportBench(BenchVolumes& volumes);

    // The peak resident memory of a fresh process opening each file; before the timings.
    void MeasurePeaks(int threads);
    void Register(int threads);
    // The ratios, from medians in milliseconds by benchmark name.
    void PrintSummary(const std::function<double(const std::string&)>& median) const;

private:
    BenchVolumes& m_volumes;
    std::filesystem::path m_dat;
    std::filesystem::path m_nii;
    std::filesystem::path m_gz;
    std::int64_t m_peakNii = -1;
    std::int64_t m_peakGz = -1;
};
