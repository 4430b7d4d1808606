#pragma once

#include "renderer/CubeSource.h"
#include "renderer/VolumeFile.h"

#include <vector>

// A .dat file as a CubeSource: unit spacing, no orientation, int16 values. The renderer
// loads it by the .dat rules (a power-of-two cube, the same images as ever) through
// Reader(); ReadSlice serves everything else that wants the voxels as floats.
class DatCubeSource final : public CubeSource {
public:
    // Opens and checks `path` as VolumeFileReader does, with the same messages.
    explicit DatCubeSource(const std::filesystem::path& path);

    const std::filesystem::path& Path() const override { return m_reader.Path(); }
    const VolumeShape& Shape() const override { return m_shape; }
    void ReadSlice(std::int64_t z, float* voxels) override;

    VolumeFileReader& Reader() noexcept { return m_reader; }

private:
    VolumeFileReader m_reader;
    VolumeShape m_shape;
    std::vector<std::int16_t> m_row;
};
