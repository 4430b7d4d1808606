// Placing the file's voxels into the cube. The file runs x fastest, the cube has x
// slowest (k, the file's z, is contiguous), so the file is read a chunk of whole z-slabs
// at a time, and every (x, y) of a chunk is written as one run along k. Voxels are
// multiplied by (-1)^(i+j+k) of their cube cell on the way (see LoadVolume).

#include "renderer/SpectrumRenderer.h"

#include "renderer/VolumeFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Large sequential reads without holding the file: 8 MiB is 16 slabs of 512 x 512.
constexpr std::size_t kChunkBytes = std::size_t{8} << 20;
// Work items are 32 x 32 columns of a chunk: a row of 32 voxels is one cache line.
constexpr int kTile = 32;

} // namespace

void CSpectrumRenderer::FillCube(VolumeFileReader& reader) {
    const auto n = static_cast<std::size_t>(m_nx);
    const std::size_t plane = n * n;
    Complex* cube = m_spectrum.get();
    // Zeroing is the first touch of the cube's pages, so it is spread over the workers too.
    m_pool.ForEach(n, [&](std::size_t i, int) {
        std::memset(static_cast<void*>(cube + i * plane), 0, plane * sizeof(Complex));
    });

    const int dimX = m_dimX;
    const int dimY = m_dimY;
    const int dimZ = m_dimZ;
    const int offX = PaddingOffset(m_nx, dimX);
    const int offY = PaddingOffset(m_ny, dimY);
    const int offZ = PaddingOffset(m_nz, dimZ);
    const std::size_t slab = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
    const int slabsPerChunk = static_cast<int>(
        std::clamp<std::size_t>(kChunkBytes / (slab * sizeof(std::int16_t)), 1, dimZ));
    std::vector<std::int16_t> chunk(slab * static_cast<std::size_t>(slabsPerChunk));

    const int tilesX = (dimX + kTile - 1) / kTile;
    const int tilesY = (dimY + kTile - 1) / kTile;
    for (int z0 = 0; z0 < dimZ; z0 += slabsPerChunk) {
        const int slabs = std::min(slabsPerChunk, dimZ - z0);
        reader.ReadVoxels(chunk.data(), slab * static_cast<std::size_t>(slabs));
        const int k0 = z0 + offZ;
        m_pool.ForEach(
            static_cast<std::size_t>(tilesX) * static_cast<std::size_t>(tilesY),
            [&](std::size_t item, int) {
                const int x0 = static_cast<int>(item) % tilesX * kTile;
                const int y0 = static_cast<int>(item) / tilesX * kTile;
                const int x1 = std::min(dimX, x0 + kTile);
                const int y1 = std::min(dimY, y0 + kTile);
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        const auto i = static_cast<std::size_t>(x + offX);
                        const auto j = static_cast<std::size_t>(y + offY);
                        Complex* run = cube + (i * n + j) * n + static_cast<std::size_t>(k0);
                        const std::int16_t* in =
                            chunk.data() + static_cast<std::size_t>(y) * dimX + x;
                        const bool oddFirst = ((i + j + static_cast<std::size_t>(k0)) & 1) != 0;
                        for (int s = 0; s < slabs; ++s) {
                            const auto value =
                                static_cast<float>(in[static_cast<std::size_t>(s) * slab]);
                            run[s].re = ((s & 1) != 0) != oddFirst ? -value : value;
                        }
                    }
                }
            });
    }
}
