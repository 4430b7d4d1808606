// The sample scan the build writes for a new user: a NIfTI our reader opens as an
// oriented volume of 1 x 1 x 2 mm voxels, whose voxels are the phantom's means over
// each voxel rather than its values at the centres. The truth is the ellipsoids' own
// volume, 4/3 pi a b c each: point samples of the 1 x 1 x 2 mm grid miss it by 1.7e-3,
// the voxel means by under 1e-4.
#include "import/OpenVolumeSource.h"
#include "renderer/CubeSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

namespace {

struct Ellipsoid {
    double intensity;
    double a, b, c; // semi-axes in units of the half edge, 64 mm
};

// The phantom's ellipsoids as make-phantom lists them; their positions do not matter
// for the total.
constexpr Ellipsoid kHead[] = {
    {1000, 0.6900, 0.920, 0.810}, {-800, 0.6624, 0.874, 0.780}, {-200, 0.1100, 0.310, 0.220},
    {-200, 0.1600, 0.410, 0.280}, {100, 0.2100, 0.250, 0.410},  {100, 0.0460, 0.046, 0.050},
    {100, 0.0460, 0.046, 0.050},  {100, 0.0460, 0.023, 0.050},  {100, 0.0230, 0.023, 0.020},
    {100, 0.0230, 0.046, 0.020},
};

TEST(SampleScanTest, IsAnOrientedNiftiOfAntiAliasedNonCubicVoxels) {
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(ORVANE_SAMPLE_SCAN);
    const VolumeShape& shape = source->Shape();
    EXPECT_EQ(shape.format, "NIfTI-1");
    ASSERT_EQ(shape.extent, (std::array<std::int64_t, 3>{128, 128, 64}));
    EXPECT_EQ(shape.spacing, (std::array<double, 3>{1.0, 1.0, 2.0}));
    // LPS columns: x toward the patient's left, y anterior, z superior.
    ASSERT_TRUE(shape.orientation.has_value());
    const auto& o = *shape.orientation;
    const double expected[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    for (int row = 0; row < 3; ++row) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(o[row][axis], expected[row][axis], 1e-9) << row << "," << axis;
        }
    }

    double mass = 0.0;
    std::set<float> values;
    std::vector<float> slice(128 * 128);
    for (std::int64_t z = 0; z < shape.extent[2]; ++z) {
        source->ReadSlice(z, slice.data());
        for (const float v : slice) {
            mass += v;
            values.insert(v);
        }
    }
    constexpr double kHalfEdgeMm = 64.0;
    constexpr double kVoxelMm3 = 1.0 * 1.0 * 2.0;
    double truth = 0.0;
    for (const Ellipsoid& e : kHead) {
        truth += e.intensity * 4.0 / 3.0 * std::numbers::pi * e.a * e.b * e.c;
    }
    truth *= kHalfEdgeMm * kHalfEdgeMm * kHalfEdgeMm;
    EXPECT_NEAR(mass * kVoxelMm3 / truth, 1.0, 5e-4);
    // Point samples take one of a few sums of the intensities; means take hundreds.
    EXPECT_GT(values.size(), 100u);
}

} // namespace
