// Placing the file's voxels into the cube. The file runs x fastest, the cube has x
// slowest (k, the file's z, is contiguous), so the source is read a chunk of whole
// z-slabs at a time, as floats; each work item copies a 32 x 32 (x, y) tile of the chunk
// into a small local block and writes every (x, y) of it as one run along k. Every cell
// of the cube is written exactly once, by streaming stores: the data runs here, the
// empty layers around the data by one pass beforehand. Voxels are multiplied by
// (-1)^(i+j+k) of their cube cell on the way (see LoadVolume).

#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeSource.h"
#include "renderer/support/StreamingStore.h"
#include "renderer/CubeEdge.h"

#include <algorithm>
#include <vector>

namespace {

// Sixteen slabs per read (8 MiB for 512 x 512 slabs): long sequential reads without
// holding the file, and runs of whole cache lines along k.
constexpr int kChunkSlabs = 16;
constexpr int kTile = 32;
constexpr int kLineElements = 8;

} // namespace

void CSpectrumRenderer::FillCube(const SlabReader& readSlabs) {
    const auto n = static_cast<std::size_t>(m_nx);
    const std::size_t plane = n * n;
    Complex* cube = m_spectrum.get();
    const int dimX = m_dimX;
    const int dimY = m_dimY;
    const int dimZ = m_dimZ;
    const int offX = PaddingOffset(m_nx, dimX);
    const int offY = PaddingOffset(m_ny, dimY);
    const int offZ = PaddingOffset(m_nz, dimZ);

    // The empty layers. Also the first touch of most pages, so spread over the workers.
    m_pool.ForEach(n, [&](std::size_t item, int) {
        const int i = static_cast<int>(item);
        Complex* planeStart = cube + item * plane;
        if (i < offX || i >= offX + dimX) {
            StreamZero(planeStart, plane);
        } else {
            for (int j = 0; j < m_ny; ++j) {
                Complex* row = planeStart + static_cast<std::size_t>(j) * n;
                if (j < offY || j >= offY + dimY) {
                    StreamZero(row, n);
                } else {
                    StreamZero(row, static_cast<std::size_t>(offZ));
                    StreamZero(row + offZ + dimZ, n - static_cast<std::size_t>(offZ + dimZ));
                }
            }
        }
        StreamFence();
    });

    const std::size_t slab = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
    std::vector<float> chunk(slab * static_cast<std::size_t>(std::min(kChunkSlabs, dimZ)));
    const int tilesX = (dimX + kTile - 1) / kTile;
    const int tilesY = (dimY + kTile - 1) / kTile;
    for (int z0 = 0; z0 < dimZ;) {
        // Chunks after the first start on a cache line of the cube's runs.
        const int k0 = z0 + offZ;
        const int kEnd = std::min(offZ + dimZ, k0 / kLineElements * kLineElements + kChunkSlabs);
        const int slabs = kEnd - k0;
        readSlabs(chunk.data(), z0, slabs);
        m_pool.ForEach(static_cast<std::size_t>(tilesX) * static_cast<std::size_t>(tilesY),
                       [&](std::size_t item, int) {
                           const int x0 = static_cast<int>(item) % tilesX * kTile;
                           const int y0 = static_cast<int>(item) / tilesX * kTile;
                           const int x1 = std::min(dimX, x0 + kTile);
                           const int y1 = std::min(dimY, y0 + kTile);
                           float local[kTile][kTile][kChunkSlabs];
                           for (int s = 0; s < slabs; ++s) {
                               for (int y = y0; y < y1; ++y) {
                                   const float* in =
                                       chunk.data() + static_cast<std::size_t>(s) * slab +
                                       static_cast<std::size_t>(y) * static_cast<std::size_t>(dimX);
                                   for (int x = x0; x < x1; ++x) {
                                       local[y - y0][x - x0][s] = in[x];
                                   }
                               }
                           }
                           for (int y = y0; y < y1; ++y) {
                               for (int x = x0; x < x1; ++x) {
                                   const std::size_t i =
                                       static_cast<std::size_t>(x) + static_cast<std::size_t>(offX);
                                   const std::size_t j =
                                       static_cast<std::size_t>(y) + static_cast<std::size_t>(offY);
                                   Complex* run =
                                       cube + (i * n + j) * n + static_cast<std::size_t>(k0);
                                   const bool oddFirst =
                                       ((i + j + static_cast<std::size_t>(k0)) & 1) != 0;
                                   const float* values = local[y - y0][x - x0];
                                   for (int s = 0; s < slabs; ++s) {
                                       const float value = values[s];
                                       const bool odd = ((s & 1) != 0) != oddFirst;
                                       StreamStore(run + s, Complex{odd ? -value : value, 0.0f});
                                   }
                               }
                           }
                           StreamFence();
                       });
        z0 += slabs;
    }
}
