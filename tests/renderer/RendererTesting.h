#pragma once

// Shared steps for renderer tests.

#include "renderer/SpectrumRenderer.h"

#include <cstddef>
#include <filesystem>

inline std::size_t SpectrumIndex(const CSpectrumRenderer& r, int i, int j, int k) {
    return (static_cast<std::size_t>(i) * static_cast<std::size_t>(r.m_ny) +
            static_cast<std::size_t>(j)) *
               static_cast<std::size_t>(r.m_nz) +
           static_cast<std::size_t>(k);
}

// The real part of slice column i, row j.
inline float SliceReal(const CSpectrumRenderer& r, int i, int j) {
    return r
        .m_slice[static_cast<std::size_t>(i) * static_cast<std::size_t>(r.m_imageHeight) +
                 static_cast<std::size_t>(j)]
        .re;
}
