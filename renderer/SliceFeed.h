#pragma once

#include "renderer/CubeSource.h"
#include "renderer/HounsfieldCheck.h"

#include <array>
#include <cstdint>
#include <vector>

// The slices of a CubeSource as the cube receives them: binned by an integer factor
// (each output voxel the mean of the up to b x b x b source voxels of its bin; bins at
// the high end of an axis may be partial) and, when asked, converted from Hounsfield
// units to attenuation relative to water in thousandths, 1000 * max(0, 1 + HU / 1000)
// = max(0, HU + 1000): air 0, water 1000, bone above. Thousandths, because the exposure
// rule truncates projections to integers, and a projection of attenuations near 1 would
// come out black. Converted before binning, so that a bin holds the mean attenuation.
// With a factor of 1 and no conversion the source's values pass unchanged. A check,
// when given, counts every source voxel as the file gives it, before both.
class SliceFeed {
public:
    // Requires binning >= 1 and the source's extents >= 1.
    // `check`, when not null, must outlive the feed.
    SliceFeed(CubeSource& source, int binning, bool ctConversion, HounsfieldCheck* check = nullptr);

    // Voxels along x, y and z after binning.
    const std::array<int, 3>& Extent() const noexcept { return m_extent; }
    // Writes output slice z as Extent()[0] * Extent()[1] floats, x fastest. Slices must
    // be asked for in increasing z. Throws what the source throws.
    void Read(int z, float* voxels);

    // Extents after binning a volume of extent `extent` by `binning`.
    static std::array<int, 3> BinnedExtent(const std::array<std::int64_t, 3>& extent,
                                           int binning) noexcept;

private:
    void ReadSource(std::int64_t z, float* voxels);

    CubeSource& m_source;
    int m_binning;
    bool m_ctConversion;
    HounsfieldCheck* m_check;
    std::array<std::int64_t, 3> m_sourceExtent;
    std::array<int, 3> m_extent;
    std::vector<float> m_sourceSlice;
    std::vector<double> m_sums;
};
