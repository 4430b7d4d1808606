// Loading from a CubeSource (the formats other than .dat): the same cube and spectrum
// as the .dat load, by the same rules (the smallest power-of-two cube that holds every
// extent, the data in its middle, unit spacing), with the voxels asked of the source a
// chunk of slices at a time. Each x-plane of the cube is written by one work item, as
// runs along k with the (-1)^(i+j+k) factor of LoadVolume applied on the way.

#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeSource.h"
#include "renderer/support/HugePages.h"
#include "renderer/support/StreamingStore.h"
#include "renderer/VolumeFile.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/VolumeTransform.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr int kChunkSlices = 16;

const char* AxisName(int axis) noexcept {
    static const char* const kNames[] = {"x", "y", "z"};
    return kNames[axis];
}

} // namespace

int CubeEdgeFor(const CubeSource& source) {
    const VolumeShape& shape = source.Shape();
    int edge = 0;
    for (const std::int64_t extent : shape.extent) {
        if (extent < 1 || extent > kMaxVolumeExtent) {
            return 0;
        }
        edge = std::max(edge, PaddedEdge(static_cast<int>(extent)));
    }
    return edge;
}

void CSpectrumRenderer::LoadVolume(CubeSource& source) {
    const std::filesystem::path& path = source.Path();
    const VolumeShape& shape = source.Shape();
    int edge = 0;
    try {
        for (int axis = 0; axis < 3; ++axis) {
            if (shape.extent[axis] < 1 || shape.extent[axis] > kMaxVolumeExtent) {
                throw VolumeLoadError(
                    path, QuotedFileName(path) + " has " + std::to_string(shape.extent[axis]) +
                              " voxels along " + AxisName(axis) + ", more than the " +
                              std::to_string(kMaxVolumeExtent) + " that can be loaded");
            }
        }
        ClearVolume();
        m_dimX = static_cast<std::int16_t>(shape.extent[0]);
        m_dimY = static_cast<std::int16_t>(shape.extent[1]);
        m_dimZ = static_cast<std::int16_t>(shape.extent[2]);
        edge = std::max({PaddedEdge(m_dimX), PaddedEdge(m_dimY), PaddedEdge(m_dimZ)});
        m_nx = m_ny = m_nz = edge;
        m_imageWidth = m_imageHeight = edge;

        const auto n = static_cast<std::size_t>(edge);
        m_slice.Allocate(n * n);
        m_image.Allocate(3 * n * n);
        m_spectrum.Allocate(n * n * n);
        AdviseHugePages(m_spectrum.get(), n * n * n * sizeof(Complex));

        VolumeTransform volumeTransform;
        PlanTransforms(edge, volumeTransform);

        const int dimX = m_dimX;
        const int dimY = m_dimY;
        const int dimZ = m_dimZ;
        const int offX = PaddingOffset(edge, dimX);
        const int offY = PaddingOffset(edge, dimY);
        const int offZ = PaddingOffset(edge, dimZ);
        Complex* cube = m_spectrum.get();
        m_pool.ForEach(n, [&](std::size_t plane, int) {
            StreamZero(cube + plane * n * n, n * n);
            StreamFence();
        });
        const std::size_t slab = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
        std::vector<float> chunk(slab * static_cast<std::size_t>(std::min(kChunkSlices, dimZ)));
        for (int z0 = 0; z0 < dimZ; z0 += kChunkSlices) {
            const int slices = std::min(kChunkSlices, dimZ - z0);
            for (int s = 0; s < slices; ++s) {
                source.ReadSlice(z0 + s, chunk.data() + static_cast<std::size_t>(s) * slab);
            }
            m_pool.ForEach(static_cast<std::size_t>(dimX), [&](std::size_t x, int) {
                const std::size_t i = x + static_cast<std::size_t>(offX);
                for (int y = 0; y < dimY; ++y) {
                    const std::size_t j = static_cast<std::size_t>(y + offY);
                    const std::size_t k0 = static_cast<std::size_t>(z0 + offZ);
                    Complex* run = cube + (i * n + j) * n + k0;
                    const float* in = chunk.data() +
                                      static_cast<std::size_t>(y) * static_cast<std::size_t>(dimX) +
                                      x;
                    for (int s = 0; s < slices; ++s) {
                        const float value = in[static_cast<std::size_t>(s) * slab];
                        const bool odd = ((i + j + k0 + static_cast<std::size_t>(s)) & 1) != 0;
                        run[s] = Complex{odd ? -value : value, 0.0f};
                    }
                }
            });
        }

        const std::int32_t cells = m_nx * m_ny * m_nz;
        const auto scale = static_cast<float>(1.0 / cells);
        const bool oddHalfShifts = ((3 * (edge / 2)) & 1) != 0;
        volumeTransform.Execute(m_spectrum.get(), offX, offX + dimX, m_pool,
                                oddHalfShifts ? -scale : scale, true);
    } catch (const VolumeLoadError&) {
        ClearVolume();
        throw;
    } catch (const std::bad_alloc&) {
        ClearVolume();
        const std::string e = std::to_string(edge);
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " needs more memory than is available (a " + e + " × " + e +
                                        " × " + e + " cube)");
    }
}
