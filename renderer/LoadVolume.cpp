// Loading: the file's voxels are placed in the middle of a zeroed N-cube (N the
// smallest power of two that holds every extent), the cube is shifted by half its
// edge along every axis, transformed forward in place, scaled by 1/N^3 and shifted
// again. The result is the spectrum with its zero frequency at (N/2, N/2, N/2) and
// phases measured from the cube's centre cell.

#include "renderer/SpectrumRenderer.h"

#include "renderer/VolumeFile.h"
#include "renderer/VolumeLoadError.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Memory the renderer holds for a cube of edge n: spectrum, slice and image.
std::int64_t VolumeMemoryBytes(std::int64_t n) {
    return 8 * n * n * n + 8 * n * n + 3 * n * n;
}

std::string MemoryMessage(const std::filesystem::path& path, int edge) {
    const std::int64_t mib = (VolumeMemoryBytes(edge) + (1 << 20) - 1) >> 20;
    const std::string n = std::to_string(edge);
    return QuotedFileName(path) + " needs " + FormatCount(mib) + " MiB of memory (a " + n + " × " +
           n + " × " + n + " cube), more than is available";
}

} // namespace

void CSpectrumRenderer::LoadVolume(std::filesystem::path path) {
    int edge = 0;
    try {
        VolumeFileReader reader(path);
        const VolumeHeader header = reader.Header();

        ClearVolume();
        m_dimX = header.dimX;
        m_dimY = header.dimY;
        m_dimZ = header.dimZ;
        edge = std::max({PaddedEdge(m_dimX), PaddedEdge(m_dimY), PaddedEdge(m_dimZ)});
        m_nx = m_ny = m_nz = edge;
        m_imageWidth = m_imageHeight = edge;

        const auto n = static_cast<std::size_t>(edge);
        m_slice.Allocate(n * n);
        m_image.Allocate(3 * n * n);
        m_slicePlan = FftPlan::Backward2D(edge, edge, m_slice.get());
        m_spectrum.Allocate(n * n * n);
        std::memset(static_cast<void*>(m_spectrum.get()), 0, n * n * n * sizeof(Complex));

        const int offX = PaddingOffset(edge, m_dimX);
        const int offY = PaddingOffset(edge, m_dimY);
        const int offZ = PaddingOffset(edge, m_dimZ);
        std::vector<std::int16_t> row(static_cast<std::size_t>(m_dimX));
        for (int z = 0; z < m_dimZ; ++z) {
            for (int y = 0; y < m_dimY; ++y) {
                reader.ReadVoxels(row.data(), row.size());
                for (int x = 0; x < m_dimX; ++x) {
                    const std::size_t index = ((static_cast<std::size_t>(x + offX) * n +
                                                static_cast<std::size_t>(y + offY)) *
                                               n) +
                                              static_cast<std::size_t>(z + offZ);
                    m_spectrum[index].re = static_cast<float>(row[static_cast<std::size_t>(x)]);
                }
            }
        }
    } catch (const VolumeLoadError&) {
        ClearVolume();
        throw;
    } catch (const std::bad_alloc&) {
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }

    try {
        ShiftVolume();
        TransformVolume();
        ShiftVolume();
    } catch (const std::bad_alloc&) {
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }
}

void CSpectrumRenderer::ShiftVolume() {
    const int hx = m_nx / 2;
    const int hy = m_ny / 2;
    const int hz = m_nz / 2;
    const auto ny = static_cast<std::size_t>(m_ny);
    const auto nz = static_cast<std::size_t>(m_nz);
    for (int k = 0; k < hz; ++k) {
        const auto k2 = static_cast<std::size_t>((k + hz) % m_nz);
        for (int j = 0; j < m_ny; ++j) {
            const auto j2 = static_cast<std::size_t>((j + hy) % m_ny);
            for (int i = 0; i < m_nx; ++i) {
                const auto i2 = static_cast<std::size_t>((i + hx) % m_nx);
                const std::size_t a =
                    (static_cast<std::size_t>(i) * ny + static_cast<std::size_t>(j)) * nz +
                    static_cast<std::size_t>(k);
                const std::size_t b = (i2 * ny + j2) * nz + k2;
                std::swap(m_spectrum[a], m_spectrum[b]);
            }
        }
    }
}

void CSpectrumRenderer::TransformVolume() {
    m_volumePlan = FftPlan::Forward3D(m_nx, m_ny, m_nz, m_spectrum.get());
    m_volumePlan.Execute(m_spectrum.get());

    const std::int32_t cells = m_nx * m_ny * m_nz;
    const auto scale = static_cast<float>(1.0 / cells);
    const auto count = static_cast<std::size_t>(cells);
    for (std::size_t i = 0; i < count; ++i) {
        m_spectrum[i].re = static_cast<float>(static_cast<double>(m_spectrum[i].re) * scale);
        m_spectrum[i].im = static_cast<float>(static_cast<double>(m_spectrum[i].im) * scale);
    }
    m_volumePlan.Reset();
}
