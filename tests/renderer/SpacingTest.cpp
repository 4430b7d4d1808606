// Voxel spacing: an anisotropic volume's views against a spatial ray sum of the same
// volume resampled to isotropic voxels, from several angles; the same check fails for
// the voxels taken as cubes (so it can tell); equal spacings leave the image exactly
// as at unit spacing; the pixel size rule.

#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeGeometry.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/MemorySource.h"
#include "tests/support/RaySum.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kN = 32;

// An off-centre, elongated blob in millimetres from the cube's centre.
double Blob(double x, double y, double z) {
    const double dx = x - 2.5, dy = y + 1.5, dz = z - 4.0;
    return 1000.0 * std::exp(-(dx * dx / 18.0 + dy * dy / 8.0 + dz * dz / 30.0));
}

// 32 x 32 x 16 voxels of 1 x 1 x 2 mm, centred in a 32-cube as the load places them
// (z from cube cell 8, so file slice z lies at (z + 8 - 16) * 2 mm).
float AnisotropicVoxel(int x, int y, int z) {
    return static_cast<float>(Blob(x - 16.0, y - 16.0, (z + 8 - 16) * 2.0));
}

// The same voxels resampled to a 32^3 grid of 1 mm, linearly between slices: cell c
// along z lies at c - 16 mm, which is file slice (c - 16) / 2 + 8.
std::vector<float> ResampledIsotropic() {
    std::vector<float> out(static_cast<std::size_t>(kN) * kN * kN, 0.0f);
    for (int c = 0; c < kN; ++c) {
        const double slice = (c - 16) / 2.0 + 8.0;
        const int z0 = static_cast<int>(std::floor(slice));
        const double f = slice - z0;
        for (int y = 0; y < kN; ++y) {
            for (int x = 0; x < kN; ++x) {
                auto at = [&](int z) {
                    return z >= 0 && z < 16 ? static_cast<double>(AnisotropicVoxel(x, y, z)) : 0.0;
                };
                out[(static_cast<std::size_t>(c) * kN + static_cast<std::size_t>(y)) * kN +
                    static_cast<std::size_t>(x)] =
                    static_cast<float>(at(z0) * (1.0 - f) + at(z0 + 1) * f);
            }
        }
    }
    return out;
}

struct Agreement {
    double correlation;
    double massRatio;
};

// How well the renderer's current view matches the ray sum along the same frame.
Agreement Compare(const CSpectrumRenderer& r, const RaySum& raySum, WorkerPool& pool) {
    const int n = r.m_imageWidth;
    std::vector<float> reference;
    raySum.Project(UnitDirection(r.m_eye, r.m_xEnd), UnitDirection(r.m_eye, r.m_yEnd), pool,
                   reference);
    std::vector<double> ours, theirs;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            ours.push_back(SliceReal(r, i, j));
            theirs.push_back(reference[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                                       static_cast<std::size_t>(i)]);
        }
    }
    double ma = 0, mb = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        ma += ours[k];
        mb += theirs[k];
    }
    ma /= static_cast<double>(ours.size());
    mb /= static_cast<double>(ours.size());
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        sab += (ours[k] - ma) * (theirs[k] - mb);
        saa += (ours[k] - ma) * (ours[k] - ma);
        sbb += (theirs[k] - mb) * (theirs[k] - mb);
    }
    return {sab / std::sqrt(saa * sbb), ma / mb};
}

const float kTurns[][2] = {
    {0.0f, 0.0f}, {90.0f, 0.0f}, {0.0f, 90.0f}, {35.0f, -25.0f}, {60.0f, 50.0f}};

struct AnisotropicCase {
    const char* name;
    int extent[3];
    double spacing[3];
    int edge; // the cube: every side in pixels of the finest spacing
};

void PrintTo(const AnisotropicCase& c, std::ostream* os) {
    *os << c.name;
}

// A blob scaled to the volume's shortest side `side` (mm), off the centre on every axis.
double ScaledBlob(double x, double y, double z, double side) {
    const double k = kN / side;
    return Blob(x * k, y * k, z * k);
}

// The case's voxels: file voxel (x, y, z) lies in cube cell x + (N - extent) / 2 and so
// on, at (cell - N/2) * spacing from the centre.
FloatVoxelFunction CaseVoxels(const AnisotropicCase& c) {
    double side = 1e9;
    for (int a = 0; a < 3; ++a) {
        side = std::min(side, c.extent[a] * c.spacing[a]);
    }
    return [c, side](int x, int y, int z) {
        const int file[3] = {x, y, z};
        double mm[3];
        for (int a = 0; a < 3; ++a) {
            // Whole cells: the load's padding offset and the centre cell are integers.
            const int cell = file[a] + (c.edge - c.extent[a]) / 2 - c.edge / 2;
            mm[a] = cell * c.spacing[a];
        }
        return static_cast<float>(ScaledBlob(mm[0], mm[1], mm[2], side));
    };
}

// The case's voxels resampled trilinearly to the N-cube of pixel-sized cells (cell c at
// (c - N/2) * pixel from the centre), zero outside the file's voxels.
std::vector<float> ResampledCase(const AnisotropicCase& c) {
    const FloatVoxelFunction voxel = CaseVoxels(c);
    const double pixel = std::min({c.spacing[0], c.spacing[1], c.spacing[2]});
    const auto n = static_cast<std::size_t>(c.edge);
    std::vector<float> out(n * n * n, 0.0f);
    for (int k = 0; k < c.edge; ++k) {
        for (int j = 0; j < c.edge; ++j) {
            for (int i = 0; i < c.edge; ++i) {
                const int cell[3] = {i, j, k};
                int t[3];
                double f[3];
                for (int a = 0; a < 3; ++a) {
                    const int fromCentre = cell[a] - c.edge / 2;
                    const int firstCell = (c.edge - c.extent[a]) / 2;
                    const int centre = c.edge / 2;
                    const double file =
                        fromCentre * pixel / c.spacing[a] + static_cast<double>(centre - firstCell);
                    t[a] = static_cast<int>(std::floor(file));
                    f[a] = file - t[a];
                }
                auto at = [&](int x, int y, int z) {
                    const bool inside = x >= 0 && y >= 0 && z >= 0 && x < c.extent[0] &&
                                        y < c.extent[1] && z < c.extent[2];
                    return inside ? static_cast<double>(voxel(x, y, z)) : 0.0;
                };
                double sum = 0.0;
                for (int corner = 0; corner < 8; ++corner) {
                    const int d[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
                    double w = 1.0;
                    for (int a = 0; a < 3; ++a) {
                        w *= d[a] != 0 ? f[a] : 1.0 - f[a];
                    }
                    sum += w * at(t[0] + d[0], t[1] + d[1], t[2] + d[2]);
                }
                out[(static_cast<std::size_t>(k) * n + static_cast<std::size_t>(j)) * n +
                    static_cast<std::size_t>(i)] = static_cast<float>(sum);
            }
        }
    }
    return out;
}

class AnisotropicTest : public testing::TestWithParam<AnisotropicCase> {};

TEST_P(AnisotropicTest, ViewsMatchARaySumOfTheIsotropicVolume) {
    const AnisotropicCase& c = GetParam();
    TempDir folder;
    MemorySource source(
        folder / "aniso.nii",
        ShapeOf(c.extent[0], c.extent[1], c.extent[2], c.spacing[0], c.spacing[1], c.spacing[2]),
        CaseVoxels(c));
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    ASSERT_EQ(renderer.m_nx, c.edge);
    EXPECT_EQ(renderer.Geometry().pixelSize, std::min({c.spacing[0], c.spacing[1], c.spacing[2]}));
    const RaySum raySum(ResampledCase(c), c.edge);
    WorkerPool pool;
    for (const auto& turn : kTurns) {
        renderer.ResetView();
        renderer.RotateY(turn[0]);
        renderer.RotateX(turn[1]);
        renderer.RenderSlice();
        const Agreement agreement = Compare(renderer, raySum, pool);
        EXPECT_GE(agreement.correlation, 0.99) << "turn " << turn[0] << ", " << turn[1];
        EXPECT_NEAR(agreement.massRatio, 1.0, 0.03) << "turn " << turn[0] << ", " << turn[1];
    }
}

// Thick slices; fine in-plane voxels on a cube as long in z as across; and fine in-plane
// voxels of a volume twice as long in z, whose cube (64) is wider than the data across.
INSTANTIATE_TEST_SUITE_P(
    Volumes, AnisotropicTest,
    testing::Values(AnisotropicCase{"ThickSlices", {32, 32, 16}, {1.0, 1.0, 2.0}, 32},
                    AnisotropicCase{"FineInPlane", {32, 32, 8}, {0.5, 0.5, 2.0}, 32},
                    AnisotropicCase{"LongInZ", {32, 24, 16}, {0.5, 0.5, 2.0}, 64},
                    AnisotropicCase{"ThreeSpacings", {20, 30, 12}, {1.5, 1.0, 2.5}, 30}),
    [](const testing::TestParamInfo<AnisotropicCase>& param) {
        return std::string(param.param.name);
    });

// The same voxels read as 1 mm cubes make the side views wrong: the check above can fail.
TEST(SpacingTest, TheSameVoxelsAsCubesDoNotMatchFromTheSide) {
    TempDir folder;
    MemorySource source(folder / "cubes.nii", ShapeOf(kN, kN, 16), AnisotropicVoxel);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    renderer.RotateY(90.0f);
    renderer.RenderSlice();
    const RaySum raySum(ResampledIsotropic(), kN);
    WorkerPool pool;
    EXPECT_LT(Compare(renderer, raySum, pool).correlation, 0.95);
}

// Equal spacings of any size: one pixel is one voxel, and the arithmetic is the unit one.
TEST(SpacingTest, EqualSpacingsGiveTheUnitImageBitForBit) {
    TempDir folder;
    std::vector<std::vector<std::uint8_t>> images[2];
    const double spacings[2] = {1.0, 0.7};
    for (int k = 0; k < 2; ++k) {
        const double s = spacings[k];
        MemorySource source(folder / "iso.nii", ShapeOf(20, 24, 18, s, s, s), AnisotropicVoxel);
        CSpectrumRenderer renderer;
        renderer.OpenVolume(source);
        EXPECT_TRUE(renderer.Geometry().IsPlain());
        EXPECT_EQ(renderer.Geometry().pixelSize, s);
        for (const auto& turn : kTurns) {
            renderer.ResetView();
            renderer.RotateY(turn[0]);
            renderer.RotateX(turn[1]);
            renderer.RenderSlice();
            images[k].push_back(SliceBytes(renderer));
        }
    }
    EXPECT_EQ(images[0], images[1]);
}

// The image's pixel is the finest spacing, and the cube holds every side in such pixels.
TEST(SpacingTest, TheCubeHoldsEverySideInPixelsOfTheFinestSpacing) {
    const struct {
        std::array<double, 3> spacing;
        std::array<std::int64_t, 3> extent;
        double pixel;
        int edge;
    } cases[] = {
        {{1.0, 1.0, 2.0}, {32, 32, 16}, 1.0, 32},       // 32 mm on every side
        {{0.5, 0.5, 5.0}, {512, 512, 100}, 0.5, 1000},  // 500 mm of z in 0.5 mm pixels
        {{0.7, 0.7, 1.25}, {512, 512, 600}, 0.7, 1080}, // 750 mm of z: 1071.4 pixels
        {{0.8, 0.8, 0.8}, {300, 200, 100}, 0.8, 300},   // equal spacings: the extents
        {{0.1, 0.1, 0.1}, {7, 7, 7}, 0.1, 8},           // 0.7 / 0.1 rounds, 7 does not
        {{3.0, 2.0, 4.0}, {10, 10, 10}, 2.0, 20},       // z: 40 mm in 2 mm pixels
        {{0.3, 0.9, 0.6}, {10, 10, 10}, 0.3, 30},       // y: 9 mm, exactly 30 pixels
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PixelSize(c.spacing), c.pixel);
        EXPECT_EQ(PhysicalEdge(c.extent, c.spacing), c.edge)
            << c.spacing[0] << ", " << c.spacing[1] << ", " << c.spacing[2];
    }
}

} // namespace
