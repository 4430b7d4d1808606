#pragma once

// Shared steps for renderer tests.

#include "renderer/SpectrumRenderer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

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

// The grey image's bytes, for comparing images bit for bit.
inline std::vector<std::uint8_t> ImageBytes(const CSpectrumRenderer& r) {
    return {r.m_image.get(), r.m_image.get() + r.m_image.size()};
}

// The slice's bytes, real and imaginary parts, for comparing slices bit for bit.
inline std::vector<std::uint8_t> SliceBytes(const CSpectrumRenderer& r) {
    const auto* slice = reinterpret_cast<const std::uint8_t*>(r.m_slice.get());
    return {slice, slice + r.m_slice.size() * sizeof(Complex)};
}
