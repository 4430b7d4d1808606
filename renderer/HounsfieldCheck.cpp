#include "renderer/HounsfieldCheck.h"

#include <cmath>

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
        beyond += static_cast<std::int64_t>(!(v <= 4000.0f));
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
    return share(m_air) >= 0.05 && 4 * m_underAir <= m_air && share(m_tissue) >= 0.01 &&
           share(m_beyond) <= 0.001;
}
