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

#include <cmath>
#include <cstring>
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
    std::vector<float> reference;
    raySum.Project(UnitDirection(r.m_eye, r.m_xEnd), UnitDirection(r.m_eye, r.m_yEnd), pool,
                   reference);
    std::vector<double> ours, theirs;
    for (int j = 0; j < kN; ++j) {
        for (int i = 0; i < kN; ++i) {
            ours.push_back(SliceReal(r, i, j));
            theirs.push_back(
                reference[static_cast<std::size_t>(j) * kN + static_cast<std::size_t>(i)]);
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

TEST(SpacingTest, AnisotropicViewsMatchARaySumOfTheIsotropicVolume) {
    TempDir folder;
    MemorySource source(folder / "aniso.nii", ShapeOf(kN, kN, 16, 1.0, 1.0, 2.0), AnisotropicVoxel);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    ASSERT_EQ(renderer.m_nx, kN);
    EXPECT_EQ(renderer.Geometry().pixelSize, 1.0);
    const RaySum raySum(ResampledIsotropic(), kN);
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
            const auto* slice = reinterpret_cast<const std::uint8_t*>(renderer.m_slice.get());
            images[k].emplace_back(slice, slice + renderer.m_slice.size() * sizeof(Complex));
        }
    }
    EXPECT_EQ(images[0], images[1]);
}

TEST(SpacingTest, PixelSizeIsTheSmallestSpacingUnlessTheLongestSideWouldNotFit) {
    const struct {
        std::array<double, 3> spacing;
        std::array<std::int64_t, 3> extent;
        int edge;
        double pixel;
    } cases[] = {
        {{1.0, 1.0, 2.0}, {32, 32, 16}, 32, 1.0},             // 32 mm on every side
        {{0.5, 0.5, 5.0}, {512, 512, 100}, 512, 500.0 / 512}, // 500 mm of z needs 0.98 mm
        {{0.7, 0.7, 1.25}, {512, 512, 600}, 600, 1.25},       // thin-slice CT: 750 mm of z
        {{0.8, 0.8, 0.8}, {300, 200, 100}, 300, 0.8},
        {{3.0, 2.0, 4.0}, {10, 10, 10}, 10, 4.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ChoosePixelSize(c.spacing, c.extent, c.edge), c.pixel)
            << c.spacing[0] << ", " << c.spacing[1] << ", " << c.spacing[2];
    }
}

} // namespace
