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
    for (std::size_t i = 0; i < count; ++i) {
        voxels[i] = static_cast<float>(m_row[i]);
    }
}

std::unique_ptr<CubeSource> OpenDatSource(const std::filesystem::path& path) {
    return std::make_unique<DatCubeSource>(path);
}
