#include "import/DatCubeSource.h"

DatCubeSource::DatCubeSource(const std::filesystem::path& path) : m_reader(path) {
    const VolumeHeader& header = m_reader.Header();
    m_shape.extent = {header.dimX, header.dimY, header.dimZ};
    m_shape.format = ".dat";
    m_shape.dataType = "int16";
    m_shape.cubeRule = CubeRule::PowerOfTwoWhole;
}

void DatCubeSource::ReadSlice(std::int64_t /*z*/, float* voxels) {
    const auto count = static_cast<std::size_t>(m_shape.extent[0] * m_shape.extent[1]);
    m_row.resize(count);
    m_reader.ReadVoxels(m_row.data(), count);
    // Blocks of a fixed length, which the compiler turns into vector conversions at -O2
    // too: the conversion runs on the loading thread for every voxel of the file.
    constexpr std::size_t kBlock = 16;
    const std::int16_t* in = m_row.data();
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            voxels[i + k] = static_cast<float>(in[i + k]);
        }
    }
    for (; i < count; ++i) {
        voxels[i] = static_cast<float>(in[i]);
    }
}

std::unique_ptr<CubeSource> OpenDatSource(const std::filesystem::path& path) {
    return std::make_unique<DatCubeSource>(path);
}
