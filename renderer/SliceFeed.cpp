/*
 * Pulls slices from a source one at a time and turns them into the slices of a smaller volume.
 * Each source slice is counted by the optional check, then converted in place, then added to
 * per-bin sums that are divided by the bin's true voxel count. With a factor of 1 the summing is
 * skipped and the caller's buffer is filled directly.
 */
#include "renderer/SliceFeed.h"

#include <algorithm>

namespace {

// Source voxels in bin `bin` of an axis of `extent` voxels binned by `binning`.
std::int64_t BinSize(std::int64_t bin, std::int64_t extent, int binning) noexcept {
    // The last bin may be short: 10 voxels binned by 4 give sizes 4, 4 and min(4, 10 - 8) = 2.
    return std::min<std::int64_t>(binning, extent - bin * binning);
}

} // namespace

std::array<int, 3> SliceFeed::BinnedExtent(const std::array<std::int64_t, 3>& extent,
                                           int binning) noexcept {
    std::array<int, 3> out{};
    for (std::size_t a = 0; a < 3; ++a) {
        // Rounds up so that a partial bin still gets a voxel: (10 + 3) / 4 = 3.
        out[a] = static_cast<int>((extent[a] + binning - 1) / binning);
    }
    return out;
}

// m_extent is computed from m_sourceExtent, so the class must keep declaring m_sourceExtent first:
// members are initialised in declaration order.
SliceFeed::SliceFeed(CubeSource& source, int binning, bool ctConversion, HounsfieldCheck* check)
    : m_source(source), m_binning(binning), m_ctConversion(ctConversion), m_check(check),
      m_sourceExtent(source.Shape().extent), m_extent(BinnedExtent(m_sourceExtent, binning)) {
    if (m_binning > 1) {
        m_sourceSlice.resize(static_cast<std::size_t>(m_sourceExtent[0] * m_sourceExtent[1]));
        m_sums.resize(static_cast<std::size_t>(m_extent[0]) *
                      static_cast<std::size_t>(m_extent[1]));
    }
}

void SliceFeed::ReadSource(std::int64_t z, float* voxels) {
    m_source.ReadSlice(z, voxels);
    const auto count = static_cast<std::size_t>(m_sourceExtent[0] * m_sourceExtent[1]);
    // Must come before the conversion, which overwrites the same buffer.
    if (m_check != nullptr) {
        m_check->Add(voxels, count);
    }
    if (m_ctConversion) {
        for (std::size_t i = 0; i < count; ++i) {
            voxels[i] = std::max(0.0f, voxels[i] + 1000.0f);
        }
    }
}

void SliceFeed::Read(int z, float* voxels) {
    if (m_binning == 1) {
        ReadSource(z, voxels);
        return;
    }
    // The sums hold one output slice and are reused, so they start from zero on each call.
    std::fill(m_sums.begin(), m_sums.end(), 0.0);
    const std::int64_t sourceX = m_sourceExtent[0];
    const std::int64_t sourceY = m_sourceExtent[1];
    const auto width = static_cast<std::size_t>(m_extent[0]);
    const std::int64_t firstZ = std::int64_t{z} * m_binning;
    const std::int64_t slices = BinSize(z, m_sourceExtent[2], m_binning);
    for (std::int64_t s = firstZ; s < firstZ + slices; ++s) {
        ReadSource(s, m_sourceSlice.data());
        for (std::int64_t y = 0; y < sourceY; ++y) {
            double* sums = m_sums.data() + static_cast<std::size_t>(y / m_binning) * width;
            const float* in = m_sourceSlice.data() + static_cast<std::size_t>(y * sourceX);
            for (std::int64_t x = 0; x < sourceX; ++x) {
                // Summed in double, since a float total over a large bin would lose low bits.
                sums[x / m_binning] += in[x];
            }
        }
    }
    for (int y = 0; y < m_extent[1]; ++y) {
        const std::int64_t rows = BinSize(y, sourceY, m_binning);
        for (int x = 0; x < m_extent[0]; ++x) {
            // Partial bins divide by what they really hold: a corner bin of 2 x 2 x 2 divides by
            // 8, not 64, and so is not darkened.
            const auto count = static_cast<double>(BinSize(x, sourceX, m_binning) * rows * slices);
            const std::size_t at =
                static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            voxels[at] = static_cast<float>(m_sums[at] / count);
        }
    }
}
