// The image of a view is the volume summed along the viewing direction, divided by N
// (the projection-slice theorem). These tests compare RenderSlice with projections
// computed directly in space.

#include "renderer/Exposure.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

namespace {

// The padded cube as the renderer lays it out, for direct sums.
class PaddedCube {
public:
    // Cells outside the volume stay zero, so a ray sum over the whole cube equals the sum over the
    // voxels it meets.
    PaddedCube(int n, int dimX, int dimY, int dimZ, const VoxelFunction& voxel)
        : m_n(n), m_cells(static_cast<std::size_t>(n) * n * n, 0.0) {
        // Integer division rounds the margin down, so an odd remainder leaves the extra empty
        // layer on the high side: n = 8 with extents 5, 7, 3 gives offsets 1, 0, 2. Another
        // rounding would shift the expected image by a pixel.
        const int ox = (n - dimX) / 2, oy = (n - dimY) / 2, oz = (n - dimZ) / 2;
        for (int z = 0; z < dimZ; ++z)
            for (int y = 0; y < dimY; ++y)
                for (int x = 0; x < dimX; ++x)
                    At(x + ox, y + oy, z + oz) = voxel(x, y, z);
    }
    double& At(int x, int y, int z) {
        // z varies fastest and x slowest, the reverse of the file order used by RandomVoxels;
        // callers go through At and never see the layout.
        return m_cells[(static_cast<std::size_t>(x) * m_n + y) * m_n + z];
    }
    int n() const { return m_n; }

private:
    int m_n;
    std::vector<double> m_cells;
};

// The table holds 16 x 16 x 16 values, so a case may have no extent above 16. The returned
// function shares ownership of the table, which keeps it alive in every copy of the function.
VoxelFunction RandomVoxels(unsigned seed) {
    auto values = std::make_shared<std::vector<std::int16_t>>();
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-500, 2000);
    for (int i = 0; i < 16 * 16 * 16; ++i) {
        values->push_back(static_cast<std::int16_t>(value(random)));
    }
    // The index always steps by 16, whatever the volume's extents, so smaller volumes simply read
    // a corner of the table.
    return [values](int x, int y, int z) { return (*values)[(z * 16 + y) * 16 + x]; };
}

struct AxisViewCase {
    const char* name;
    int dimX, dimY, dimZ;
    // Applied after the volume is opened and before the render, since opening sets up the view
    // that it turns.
    std::function<void(CSpectrumRenderer&)> turn;
    // The sum that pixel (i, j) shows, over the padded cube.
    std::function<double(PaddedCube&, int i, int j)> rayOfPixel;
};

void PrintTo(const AxisViewCase& c, std::ostream* os) {
    *os << c.name;
}

class AxisViewTest : public ::testing::TestWithParam<AxisViewCase> {};

TEST_P(AxisViewTest, ImageIsTheDirectProjectionDividedByN) {
    const AxisViewCase& c = GetParam();
    TempDir dir;
    // The same function fills the file and the PaddedCube, so both sides see identical voxels.
    const VoxelFunction voxel = RandomVoxels(11);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteVolume(dir / "v.dat", c.dimX, c.dimY, c.dimZ, voxel));
    c.turn(renderer);
    renderer.RenderSlice();

    // The edge comes from the renderer, because padding makes it differ from the file's extents.
    const int n = renderer.m_nx;
    PaddedCube cube(n, c.dimX, c.dimY, c.dimZ, voxel);
    // Comes to 0.0401: a relative 2e-5 of the largest voxel value, 2000, plus a small absolute
    // part.
    const double tolerance = 2000.0 * 2e-5 + 1e-4;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // The divisor is the padded edge n, not the number of voxels that the ray crosses.
            const double expected = c.rayOfPixel(cube, i, j) / n;
            ASSERT_NEAR(SliceReal(renderer, i, j), expected, tolerance)
                << "pixel " << i << "," << j;
            // The image is stored row by row with three bytes per pixel, so i is the fast index
            // here; only the first byte of each pixel is compared.
            const std::uint8_t grey = renderer.m_image[3 * (static_cast<std::size_t>(j) * n + i)];
            // The grey is recomputed from the rendered value with the exponent in force, so this
            // holds the image bytes to the slice, not to the direct sum.
            ASSERT_EQ(grey, GreyValue(SliceReal(renderer, i, j), g_exposureShift));
        }
    }
}

double SumAlongZ(PaddedCube& cube, int i, int j) {
    double sum = 0;
    for (int z = 0; z < cube.n(); ++z)
        sum += cube.At(i, j, z);
    return sum;
}

// After RotateY(90) the slice's horizontal axis is -z: column i shows z = N - i.
double SumAlongXTurnedY(PaddedCube& cube, int i, int j) {
    // The remainder folds column 0, which would ask for z = n, back to z = 0. For n = 8, column 1
    // shows z = 7 and column 7 shows z = 1.
    double sum = 0;
    for (int x = 0; x < cube.n(); ++x)
        sum += cube.At(x, j, (cube.n() - i) % cube.n());
    return sum;
}

// After RotateX(90) the slice's vertical axis is +z: row j shows z = j.
double SumAlongYTurnedX(PaddedCube& cube, int i, int j) {
    // Unlike the turn about Y, no index is reflected here, so no wrap is needed.
    double sum = 0;
    for (int y = 0; y < cube.n(); ++y)
        sum += cube.At(i, y, j);
    return sum;
}

const auto kDefaultView = [](CSpectrumRenderer&) {};
const auto kTurnY90 = [](CSpectrumRenderer& r) { r.RotateY(90.0f); };
const auto kTurnX90 = [](CSpectrumRenderer& r) { r.RotateX(90.0f); };

// Odd and unequal extents exercise the rounded-down padding offsets, and the single voxel is the
// smallest cube. Every extent stays within the 16 that RandomVoxels provides.
INSTANTIATE_TEST_SUITE_P(
    Views, AxisViewTest,
    ::testing::Values(AxisViewCase{"DefaultCube", 8, 8, 8, kDefaultView, SumAlongZ},
                      AxisViewCase{"DefaultOdd", 5, 7, 3, kDefaultView, SumAlongZ},
                      AxisViewCase{"DefaultMixed", 16, 9, 12, kDefaultView, SumAlongZ},
                      AxisViewCase{"DefaultThin", 3, 1, 2, kDefaultView, SumAlongZ},
                      AxisViewCase{"DefaultSingle", 1, 1, 1, kDefaultView, SumAlongZ},
                      AxisViewCase{"TurnedY90", 6, 5, 3, kTurnY90, SumAlongXTurnedY},
                      AxisViewCase{"TurnedX90", 7, 4, 5, kTurnX90, SumAlongYTurnedX}),
    [](const ::testing::TestParamInfo<AxisViewCase>& param) {
        return std::string(param.param.name);
    });

// An oblique view of a smooth blob against a ray sum through the continuous blob.
TEST(ObliqueViewTest, SmoothBlobMatchesASpatialRaySum) {
    const int n = 32;
    auto blob = [](double x, double y, double z) {
        // The centre is off the cube's middle (16, 16, 16) and the three widths differ, so a
        // mirrored or swapped axis changes the picture.
        const double dx = x - 14.5, dy = y - 17.0, dz = z - 15.5;
        return 1000.0 * std::exp(-(dx * dx / 18.0 + dy * dy / 8.0 + dz * dz / 12.0));
    };
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteVolume(dir / "blob.dat", n, n, n, [&](int x, int y, int z) {
        return static_cast<std::int16_t>(std::lround(blob(x, y, z)));
    }));
    renderer.RotateY(35.0f);
    renderer.RotateX(-25.0f);
    renderer.RenderSlice();

    // The frame is kept as end points, so an axis is the normalised difference between its end and
    // the eye.
    auto direction = [](const Vec3& from, const Vec3& to) {
        const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        return std::array<double, 3>{dx / length, dy / length, dz / length};
    };
    const auto u = direction(renderer.m_eye, renderer.m_xEnd);
    const auto v = direction(renderer.m_eye, renderer.m_yEnd);
    const auto w = direction(renderer.m_eye, renderer.m_zEnd);

    std::vector<double> ours, reference;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double sum = 0;
            // The ray runs 32 either side of the centre plane in quarter steps. The cube's half
            // diagonal is 16 * sqrt(3), about 27.7, so no ray stops inside the cube.
            for (double t = -n; t <= n; t += 0.25) {
                // Pixel n / 2 is the ray through the cube's centre, so s and r are signed pixel
                // distances from it.
                const double s = i - n / 2.0, r = j - n / 2.0;
                sum += 0.25 * blob(n / 2.0 + s * u[0] + r * v[0] + t * w[0],
                                   n / 2.0 + s * u[1] + r * v[1] + t * w[1],
                                   n / 2.0 + s * u[2] + r * v[2] + t * w[2]);
            }
            reference.push_back(sum / n);
            ours.push_back(SliceReal(renderer, i, j));
        }
    }
    auto mean = [](const std::vector<double>& a) {
        double s = 0;
        for (double x : a)
            s += x;
        return s / static_cast<double>(a.size());
    };
    // The correlation ignores a constant factor or offset between the two images; the ratio of the
    // means is checked separately to catch a wrong scale.
    const double ma = mean(ours), mb = mean(reference);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        sab += (ours[k] - ma) * (reference[k] - mb);
        saa += (ours[k] - ma) * (ours[k] - ma);
        sbb += (reference[k] - mb) * (reference[k] - mb);
    }
    EXPECT_GE(sab / std::sqrt(saa * sbb), 0.99);
    // The total mass of a projection is the volume's sum / N in every direction.
    EXPECT_NEAR(ma / mb, 1.0, 0.03);
}

TEST(ExposureTest, ChosenFromTheBrightestFirstValue) {
    // The expected exponent is the number of bits in the integer part less 8: 700 takes 10 bits
    // and gives 2, 255.9 takes 8 and gives 0. Zero and negative values count as no bits, -8, and
    // 3e9 is held to 31 bits, 23.
    const struct {
        float brightest;
        std::int32_t shift;
    } cases[] = {{700.0f, 2}, {511.9f, 1}, {256.0f, 1},  {255.9f, 0},   {128.0f, 0}, {127.0f, -1},
                 {1.0f, -7},  {0.0f, -8},  {-40.0f, -8}, {65536.0f, 9}, {3e9f, 23}};
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseExposureShift(c.brightest), c.shift) << c.brightest;
    }
}

TEST(ExposureTest, GreyValueShiftsByOneLessThanTheExponentAndClamps) {
    // The value is truncated before it is scaled: 127.9 at exponent 0 gives 127 * 2 = 254, and 0.9
    // at -7 gives 0 where scaling first would not. At exponent 2, 91.6 becomes 91 / 2 = 45. The
    // result is then clamped to 0..255.
    const struct {
        float real;
        std::int32_t exposure;
        int grey;
    } cases[] = {{91.6f, 2, 45},
                 {600.0f, 2, 255},
                 {1.9f, 2, 0},
                 {-5.0f, 2, 0},
                 {700.0f, 2, 255},
                 {200.7f, 1, 200},
                 {300.0f, 1, 255},
                 {-0.5f, 1, 0},
                 // Exponents of 0 or below scale up by 2^(1 - exponent).
                 {100.0f, 0, 200},
                 {127.9f, 0, 254},
                 {128.0f, 0, 255},
                 {3.0f, -5, 192},
                 {1.0f, -7, 255},
                 {0.9f, -7, 0},
                 // Values beyond 32 bits saturate instead of wrapping.
                 {3e10f, 2, 255},
                 {-3e10f, 2, 0},
                 {3e10f, -8, 255},
                 {std::nanf(""), 2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GreyValue(c.real, c.exposure), c.grey) << c.real << " at " << c.exposure;
    }
}

// Each ray sums four voxels of 700 and divides by 4, giving 700 again. That needs 10 bits, so the
// exponent is 2, and 700 / 2 = 350 clamps to white.
TEST(ExposureTest, ConstantVolumeOf700IsWhiteWithExponent2) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(
        WriteVolume(dir / "700.dat", 4, 4, 4, [](int, int, int) { return std::int16_t{700}; }));
    EXPECT_EQ(g_exposureShift, 2);
    for (std::size_t k = 0; k < renderer.m_image.size(); ++k) {
        ASSERT_EQ(renderer.m_image[k], 255) << k;
    }
    // The anti-diagonal touches each row and each column once.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(SliceReal(renderer, i, 3 - i), 700.0f, 1e-3);
    }
}

TEST(ExposureTest, KeptAcrossTurnsAndChosenAgainAfterReset) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteVolume(dir / "ramp.dat", 8, 8, 8, [](int x, int y, int) {
        return static_cast<std::int16_t>(100 * (x + y));
    }));
    const std::int32_t chosen = g_exposureShift;
    // An exponent of 0 is chosen anew at the next render, so the check after the turn means
    // something only if this one is not 0.
    ASSERT_NE(chosen, 0);
    renderer.RotateY(40.0f);
    renderer.RenderSlice();
    EXPECT_EQ(g_exposureShift, chosen);

    // A dimmer volume opened next chooses its own exponent.
    renderer.OpenVolume(
        WriteVolume(dir / "dim.dat", 8, 8, 8, [](int, int, int) { return std::int16_t{3}; }));
    EXPECT_EQ(g_exposureShift, ChooseExposureShift(3.0f));
}

TEST(ExposureTest, ExponentThatComesOutZeroIsChosenAgainNextRender) {
    TempDir dir;
    CSpectrumRenderer renderer;
    // A 4 x 4 x 1 slab of 800 in a 4-cube: seen along z every pixel is 200 (8 bits,
    // exponent 0, so grey 200 * 2 clamps to white); seen along x the edge is 800.
    renderer.OpenVolume(
        WriteVolume(dir / "slab.dat", 4, 4, 1, [](int, int, int) { return std::int16_t{800}; }));
    EXPECT_EQ(g_exposureShift, 0);
    // Pixel (2, 2) lies in row 2 of 4, so its first byte is at 3 * 10 = 30.
    EXPECT_EQ(renderer.m_image[std::size_t{3} * (2 * 4 + 2)], 255);
    renderer.RotateY(90.0f);
    renderer.RenderSlice();
    // The value 800 needs 10 bits, hence 10 - 8 = 2. A stored 0 must not count as a settled
    // choice, or this would stay 0.
    EXPECT_EQ(g_exposureShift, 2);
}

} // namespace
