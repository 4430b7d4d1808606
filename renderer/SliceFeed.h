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
// With a factor of 1 and no conversion the source's values pass unchanged. A voxel
// whose magnitude exceeds the feed's limit is refused, naming the file: the renderer's
// sums of such values would overflow 32-bit floats and give an image of NaNs. A check,
// when given, counts every source voxel as the file gives it, before both.
class SliceFeed {
public:
    // Requires binning >= 1, the source's extents >= 1 and largestMagnitude > 0.
    // `check`, when not null, must outlive the feed.
    SliceFeed(CubeSource& source, int binning, bool ctConversion, float largestMagnitude,
              HounsfieldCheck* check = nullptr);

    // Voxels along x, y and z after binning.
    const std::array<int, 3>& Extent() const noexcept { return m_extent; }
    // Writes output slice z as Extent()[0] * Extent()[1] floats, x fastest. Slices must
    // be asked for in increasing z. Throws what the source throws, and VolumeLoadError
    // for a voxel beyond the limit.
    void Read(int z, float* voxels);

    // Extents after binning a volume of extent `extent` by `binning`.
    static std::array<int, 3> BinnedExtent(const std::array<std::int64_t, 3>& extent,
                                           int binning) noexcept;

private:
    void ReadSource(std::int64_t z, float* voxels);
    void ReadBinned(int z, float* voxels);
    void CheckMagnitudes(const float* voxels) const;

    CubeSource& m_source;
    int m_binning;
    bool m_ctConversion;
    float m_largestMagnitude;
    HounsfieldCheck* m_check;
    std::array<std::int64_t, 3> m_sourceExtent;
    std::array<int, 3> m_extent;
    std::vector<float> m_sourceSlice;
    std::vector<double> m_sums;
};
