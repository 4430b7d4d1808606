// Loading through a CubeSource: the same voxels as a .dat file give the same spectrum
// and images bit for bit (where both loads choose the same edge), slices are read in
// order, the edge rule, and failures that leave the renderer empty with a message that
// names the file.

#include "renderer/CubeEdge.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A ball of squared radius below 40 around (9, 6, 4) adds 1200 to a pattern of 0 to 200, less 60,
// so values run from -60 to at most 1340 and fit 16 bits. Voxel (0, 0, 0) has r2 = 81 + 36 + 16 =
// 133, lies outside the ball and is -60. The pattern has no symmetry, so swapped or mirrored axes
// would change the spectrum.
std::int16_t Voxel(int x, int y, int z) {
    const int r2 = (x - 9) * (x - 9) + (y - 6) * (y - 6) + (z - 4) * (z - 4);
    return static_cast<std::int16_t>((r2 < 40 ? 1200 : 0) + ((x * 37 + y * 11 + z * 71) % 201) -
                                     60);
}

// A float holds every 16-bit integer exactly, so both loads start from equal values; any rounding
// here would break the bit-for-bit comparison.
float FloatVoxel(int x, int y, int z) {
    return static_cast<float>(Voxel(x, y, z));
}

struct Extents {
    int x, y, z;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Extents.
void PrintTo(const Extents& e, std::ostream* os) {
    *os << e.x << " x " << e.y << " x " << e.z;
}

// The slice and image bytes of a few views, exposure chosen on the first.
std::vector<std::vector<std::uint8_t>> Views(CSpectrumRenderer& r) {
    // Two entries for each view, slice first and then image, so entry k belongs to view k / 2.
    // They are copies, which lets the views of one renderer be compared after another has
    // rendered.
    std::vector<std::vector<std::uint8_t>> out;
    const float turns[][2] = {{0.0f, 0.0f}, {30.0f, 20.0f}, {-71.0f, 133.0f}};
    for (const auto& turn : turns) {
        // Each view starts from the reset orientation; without this the turns would add up from
        // one view to the next.
        r.ResetView();
        r.RotateY(turn[0]);
        r.RotateX(turn[1]);
        r.RenderSlice();
        const auto* slice = reinterpret_cast<const std::uint8_t*>(r.m_slice.get());
        out.emplace_back(slice, slice + r.m_slice.size() * sizeof(Complex));
        out.emplace_back(r.m_image.get(), r.m_image.get() + r.m_image.size());
    }
    return out;
}

class SameVoxelsTest : public testing::TestWithParam<Extents> {};

TEST_P(SameVoxelsTest, GiveTheDatSpectrumAndImagesBitForBit) {
    const Extents e = GetParam();
    TempDir folder;
    CSpectrumRenderer fromFile;
    // The exposure shift is a global that both renderers share. Each asks for a new choice before
    // loading, so that the second does not simply go on with the value the first one left.
    fromFile.ChooseExposureAgain();
    fromFile.LoadVolume(WriteVolume(folder / "v.dat", e.x, e.y, e.z, Voxel));
    const auto fileViews = Views(fromFile);
    // Kept now, because the second renderer's views may set the global again.
    const std::int32_t fileExposure = g_exposureShift;

    MemorySource source(folder / "v.raw", ShapeOf(e.x, e.y, e.z), FloatVoxel);
    CSpectrumRenderer fromSource;
    fromSource.ChooseExposureAgain();
    fromSource.LoadVolume(source);
    ASSERT_TRUE(fromSource.HasVolume());
    ASSERT_EQ(fromSource.m_nx, fromFile.m_nx);
    EXPECT_TRUE(fromSource.Geometry().IsPlain());
    // The sizes must agree before the memcmp below, which reads as many bytes from both buffers as
    // the file's spectrum has.
    ASSERT_EQ(fromSource.m_spectrum.size(), fromFile.m_spectrum.size());
    EXPECT_EQ(std::memcmp(fromSource.m_spectrum.get(), fromFile.m_spectrum.get(),
                          fromFile.m_spectrum.size() * sizeof(Complex)),
              0);
    const auto sourceViews = Views(fromSource);
    EXPECT_EQ(g_exposureShift, fileExposure);
    ASSERT_EQ(sourceViews.size(), fileViews.size());
    for (std::size_t k = 0; k < fileViews.size(); ++k) {
        EXPECT_EQ(sourceViews[k], fileViews[k])
            << (k % 2 == 0 ? "slice" : "image") << " of view " << k / 2;
    }

    // The exact list 0 to e.z - 1 catches a slice that is skipped, read twice or read out of
    // order.
    std::vector<std::int64_t> expected(static_cast<std::size_t>(e.z));
    for (int z = 0; z < e.z; ++z) {
        expected[static_cast<std::size_t>(z)] = z;
    }
    EXPECT_EQ(source.SlicesRead(), expected) << "each slice once, in increasing z";
}

// Extents whose largest is a power of two: both rules choose that edge. 40 x 3 x 9 in a
// 64-cube has empty layers on every side, and more than one chunk of slabs for z.
INSTANTIATE_TEST_SUITE_P(Extents, SameVoxelsTest,
                         testing::Values(Extents{64, 40, 50}, Extents{3, 9, 32}, Extents{8, 8, 5},
                                         Extents{2, 1, 1}, Extents{16, 16, 16}));

// The edge is the smallest even number, not below the extent, whose prime factors are at most 7.
// For 101, the candidates 102 (17), 104 (13) and 106 (53) each have a larger factor, so 108 = 4 x
// 27 is chosen.
TEST(CubeEdgeTest, SmallestEvenEdgeWithFactorsUpToSeven) {
    const struct {
        std::int64_t extent;
        int edge;
    } cases[] = {{1, 2},     {2, 2},     {3, 4},     {5, 6},      {7, 8},     {9, 10},
                 {11, 12},   {13, 14},   {17, 18},   {19, 20},    {23, 24},   {29, 30},
                 {31, 32},   {97, 98},   {101, 108}, {128, 128},  {511, 512}, {513, 540},
                 {600, 600}, {601, 630}, {641, 648}, {1000, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(SmoothEvenEdge(c.extent), c.edge) << "extent " << c.extent;
    }
}

// The result divides the count exactly and does not exceed the limit. 22 with limit 8 gives 2,
// since its next divisor is 11; 18 with limit 32 gives 18 itself.
TEST(CubeEdgeTest, LargestDivisorUpToALimit) {
    const struct {
        int count, limit, block;
    } cases[] = {{512, 32, 32}, {600, 32, 30}, {630, 32, 30}, {18, 32, 18}, {6, 8, 6},
                 {10, 8, 5},    {14, 8, 7},    {22, 8, 2},    {1, 8, 1},    {2, 8, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(LargestDivisorUpTo(c.count, c.limit), c.block) << c.count << ", " << c.limit;
    }
}

// The name becomes the test's suffix; the problem is a piece of text that the error message must
// contain.
struct BadShapeCase {
    const char* name;
    VolumeShape shape;
    const char* problem;
};

void PrintTo(const BadShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class BadShapeTest : public testing::TestWithParam<BadShapeCase> {};

TEST_P(BadShapeTest, IsRefusedWithTheFileAndTheProblemAndLeavesNoVolume) {
    TempDir folder;
    CSpectrumRenderer renderer;
    // A volume is loaded first, so that the empty renderer at the end shows that the refused load
    // dropped the old one.
    renderer.LoadVolume(WriteVolume(folder / "old.dat", 4, 4, 4, Voxel));
    ASSERT_TRUE(renderer.HasVolume());
    MemorySource source(folder / "scan.nii", GetParam().shape, FloatVoxel);
    try {
        renderer.LoadVolume(source);
        // FAIL records the failure and returns; it throws nothing by default, so the handler below
        // does not swallow it.
        FAIL() << "no error";
    } catch (const VolumeLoadError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"scan.nii\""), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().problem), std::string::npos) << message;
        EXPECT_EQ(error.path(), folder / "scan.nii");
    }
    EXPECT_FALSE(renderer.HasVolume());
    // The shape alone is enough for the refusal: no slice has been asked for.
    EXPECT_TRUE(source.SlicesRead().empty());
}

// NaN compares false with every number, so a check written only as "spacing <= 0" would let it
// through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Shapes, BadShapeTest,
    testing::Values(
        BadShapeCase{"ZeroExtent", ShapeOf(4, 0, 4), "impossible extent 0 along y"},
        BadShapeCase{"HugeExtent", ShapeOf(4, 4, 40000), "impossible extent 40000 along z"},
        BadShapeCase{"NegativeExtent", ShapeOf(-3, 4, 4), "impossible extent -3 along x"},
        BadShapeCase{"ZeroSpacing", ShapeOf(4, 4, 4, 1.0, 0.0, 1.0), "impossible voxel spacing"},
        BadShapeCase{"NaNSpacing", ShapeOf(4, 4, 4, kNaN, 1.0, 1.0), "impossible voxel spacing"},
        BadShapeCase{"UnequalSpacings", ShapeOf(400, 4, 4, 1.0, 1e-3, 1.0),
                     "voxel spacings too unequal to show"}),
    [](const testing::TestParamInfo<BadShapeCase>& param) {
        // GoogleTest builds the test's name from this, so the names must be unique and made of
        // letters and digits.
        return std::string(param.param.name);
    });

TEST(CubeSourceLoad, ASourceThatFailsMidwayLeavesNoVolumeAndPassesItsMessageOn) {
    TempDir folder;
    MemorySource source(folder / "cut.nrrd", ShapeOf(12, 10, 40), FloatVoxel);
    // Slice 23 of 40 lies well inside the load, so reading has begun when the error comes, unlike
    // the shapes refused above.
    source.FailAtSlice(23);
    CSpectrumRenderer renderer;
    renderer.LoadVolume(WriteVolume(folder / "old.dat", 4, 4, 4, Voxel));
    try {
        renderer.LoadVolume(source);
        FAIL() << "no error";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), "\"cut.nrrd\" ended at slice 23");
    }
    EXPECT_FALSE(renderer.HasVolume());
    // Neither the old volume's edge nor that of the half-read one may remain.
    EXPECT_EQ(renderer.m_nx, 0);
    EXPECT_TRUE(renderer.Geometry().IsPlain());
    // A later load works as if nothing had happened.
    MemorySource good(folder / "good.nrrd", ShapeOf(12, 10, 40), FloatVoxel);
    renderer.OpenVolume(good);
    EXPECT_TRUE(renderer.HasVolume());
    // 40 = 8 x 5 is itself an allowed edge, so the cube is not padded to 64.
    EXPECT_EQ(renderer.m_nx, 40);
}

} // namespace
