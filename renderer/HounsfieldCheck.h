#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Whether a volume's values are CT numbers (Hounsfield units), for files that do not
// say. Every voxel of the file is counted as it is read, before any conversion, into
// 20-HU bins from -1400 to -500 and into four bands:
//
//   air       -1100 ... -900   air, which surrounds and fills every CT scan
//   under air -1400 ... -1100  empty in a CT scan: nothing is less dense than air
//                              (padding outside the scanned circle lies far below,
//                              at -2048 or -3024, or at -1024 inside the air band)
//   tissue     -200 ... 2000   soft tissue, water and bone
//   beyond      above 4000     more than any tissue or common metal gives
//
// The values are CT numbers when at least 10 % of all voxels are air, the air band is a
// peak (the band below it holds at most a quarter as many voxels, and its fullest bin
// at least twice the mean of the bins from -1400 to -500, lungs included), at least
// 1 % are tissue, and at most 0.1 % lie beyond. MR, microscopy and other zero-based data
// have no air band at all; signed data that merely spread across it (noise, phase,
// difference images, a uniform spread) fail the peak.
class HounsfieldCheck {
public:
    // Counts `count` values; non-finite ones count as beyond.
    void Add(const float* values, std::size_t count) noexcept;
    // True when the values counted so far are CT numbers by the rule above; false for
    // none counted.
    bool LooksLikeCt() const noexcept;

    // The rule in words, for the note that a recognised volume gets.
    static constexpr const char* kRule =
        "a peak of air at -1000 ± 100 in at least 10 % of the voxels, with tissue and "
        "no values beyond 4000";

private:
    static constexpr int kBinWidth = 20;
    static constexpr int kFirstBinValue = -1400;
    static constexpr int kBins = 45; // up to -500

    std::array<std::int64_t, kBins> m_bins{};
    std::int64_t m_total = 0;
    std::int64_t m_air = 0;
    std::int64_t m_underAir = 0;
    std::int64_t m_tissue = 0;
    std::int64_t m_beyond = 0;
};
