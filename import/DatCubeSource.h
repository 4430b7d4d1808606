#pragma once

#include "import/VolumeFile.h"
#include "renderer/CubeSource.h"

#include <memory>
#include <vector>

// A .dat file as a CubeSource: unit spacing, no orientation, int16 values, and the
// power-of-two cube of the .dat rule (CubeRule::PowerOfTwoWhole).
class DatCubeSource final : public CubeSource {
public:
    // Opens and checks `path` as VolumeFileReader does, with the same messages.
    explicit DatCubeSource(const std::filesystem::path& path);

    const std::filesystem::path& Path() const override { return m_reader.Path(); }
    const VolumeShape& Shape() const override { return m_shape; }
    void ReadSlice(std::int64_t z, float* voxels) override;

private:
    VolumeFileReader m_reader;
    VolumeShape m_shape;
    std::vector<std::int16_t> m_row;
};

// A DatCubeSource for `path`, as the format table opens it. Throws VolumeLoadError.
std::unique_ptr<CubeSource> OpenDatSource(const std::filesystem::path& path);
