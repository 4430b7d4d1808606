/*
 * Tallies voxel values over as many Add calls as the data takes, then judges the totals in
 * LooksLikeCt. The counts only grow and nothing resets them, so each volume needs its own object;
 * the order of the calls does not matter.
 */
#include "renderer/HounsfieldCheck.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void HounsfieldCheck::Add(const float* values, std::size_t count) noexcept {
    std::int64_t air = 0;
    std::int64_t underAir = 0;
    std::int64_t tissue = 0;
    std::int64_t beyond = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = values[i];
        air += static_cast<std::int64_t>(v >= -1100.0f && v <= -900.0f);
        underAir += static_cast<std::int64_t>(v >= -1400.0f && v < -1100.0f);
        tissue += static_cast<std::int64_t>(v >= -200.0f && v <= 2000.0f);
        // Negated so that NaN, which fails every comparison, is counted too.
        beyond += static_cast<std::int64_t>(!(v <= 4000.0f));
        const float bin = std::floor((v - static_cast<float>(kFirstBinValue)) / kBinWidth);
        // Tested as a float before the cast, so NaN and out-of-range values never become an index;
        // -1000 gives bin 20.
        if (bin >= 0.0f && bin < static_cast<float>(kBins)) {
            ++m_bins[static_cast<std::size_t>(bin)];
        }
    }
    m_total += static_cast<std::int64_t>(count);
    m_air += air;
    m_underAir += underAir;
    m_tissue += tissue;
    m_beyond += beyond;
}

bool HounsfieldCheck::LooksLikeCt() const noexcept {
    if (m_total == 0) {
        return false;
    }
    const auto share = [this](std::int64_t n) {
        return static_cast<double>(n) / static_cast<double>(m_total);
    };
    if (!(share(m_air) >= 0.10 && 4 * m_underAir <= m_air && share(m_tissue) >= 0.01 &&
          share(m_beyond) <= 0.001)) {
        return false;
    }
    // The air band's bins: -1100 to -900.
    constexpr int firstAirBin = (-1100 - kFirstBinValue) / kBinWidth;
    // Bins 15 to 25; the last one starts at -900 and also holds values up to -880.
    constexpr int lastAirBin = (-900 - kFirstBinValue) / kBinWidth;
    const auto first = m_bins.begin();
    const std::int64_t fullest = *std::max_element(first + firstAirBin, first + lastAirBin + 1);
    const std::int64_t all = std::accumulate(m_bins.begin(), m_bins.end(), std::int64_t{0});
    // Twice the mean without dividing: of 900 binned values the fullest bin needs 40, as 40 * 45 =
    // 2 * 900.
    return fullest * kBins >= 2 * all;
}
