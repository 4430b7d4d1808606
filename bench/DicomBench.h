#pragma once

#include "bench/BenchVolumes.h"

#include <functional>
#include <string>

// The DICOM figures: the 256³ phantom with noise as a series of 256 uncompressed slices
// and as the same series in JPEG lossless (decoded by orvane-dicom-decoder in a process
// of its own), opened side by side with the .dat of the same voxels.
class DicomBench {
public:
    // Writes the series next to `volumes`' phantoms (a few seconds).
    explicit DicomBench(BenchVolumes& volumes);

    void Register(int threads);
    // The ratios, from medians in milliseconds by benchmark name.
    void PrintSummary(const std::function<double(const std::string&)>& median) const;

private:
    std::filesystem::path m_dat;
    std::filesystem::path m_plain;
    std::filesystem::path m_jpeg;
};
