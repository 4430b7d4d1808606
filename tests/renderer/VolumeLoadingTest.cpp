/*
 * Writes small volume files into a temporary folder, loads them into a CSpectrumRenderer and
 * compares the resulting spectrum with values worked out by hand. The volumes are chosen so that
 * the transform has a closed form: one voxel, a constant cube, a single cell. Spectrum values are
 * read after LoadVolume, while the one check of an image follows OpenVolume. The remaining tests
 * follow the renderer's state from load to load: a smaller volume replaces the buffers of a larger
 * one, and a load that fails throws VolumeLoadError and leaves the renderer as empty as a new one.
 */
#include "renderer/SpectrumRenderer.h"
#include "renderer/CubeEdge.h"
#include "renderer/VolumeLoadError.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <random>

namespace {

// A power of two is its own edge, so 64 stays 64 while 65 already needs 128.
TEST(PaddingTest, EdgeIsTheNextPowerOfTwo) {
    const struct {
        int extent;
        int edge;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {100, 128}, {257, 512}, {512, 512}};
    for (const auto& c : cases) {
        EXPECT_EQ(PaddedEdge(c.extent), c.edge) << "extent " << c.extent;
    }
}

// The offset is half the surplus, rounded down: (128 - 80) / 2 = 24.
TEST(PaddingTest, OddSurplusGoesToTheHighEnd) {
    EXPECT_EQ(PaddingOffset(128, 100), 14);
    EXPECT_EQ(PaddingOffset(128, 80), 24);
    EXPECT_EQ(PaddingOffset(128, 60), 34);
    EXPECT_EQ(PaddingOffset(128, 101), 13); // 13 empty layers below, 14 above
    EXPECT_EQ(PaddingOffset(64, 64), 0);
}

// A volume that is zero but for one voxel has, by the definition of the centred
// spectrum, S(u, v, w) = a / N^3 * exp(-2 pi i [(x-c)(u-c) + (y-c)(v-c) + (z-c)(w-c)] / N)
// with (x, y, z) the voxel's place in the cube. Checking that formula pins the padding
// offsets, the memory layout, both centring swaps and the scaling at once.
struct SingleVoxelCase {
    int dimX, dimY, dimZ;
    // Counted from 0 in the file. The cube position adds the padding offset of each axis: extents
    // 5, 7, 3 in an edge of 8 have offsets 1, 0, 2, so file voxel (0, 6, 2) lands on (1, 6, 4).
    int fileX, fileY, fileZ;
    int cubeX, cubeY, cubeZ; // where the voxel must land
};

void PrintTo(const SingleVoxelCase& c, std::ostream* os) {
    *os << c.dimX << "x" << c.dimY << "x" << c.dimZ << " voxel (" << c.fileX << "," << c.fileY
        << "," << c.fileZ << ")";
}

class SingleVoxelSpectrumTest : public ::testing::TestWithParam<SingleVoxelCase> {};

TEST_P(SingleVoxelSpectrumTest, MatchesTheCentredTransformOfItsPlaceInTheCube) {
    const SingleVoxelCase& p = GetParam();
    TempDir dir;
    const int value = 1000;
    const auto path =
        WriteVolume(dir / "one.dat", p.dimX, p.dimY, p.dimZ, [&](int x, int y, int z) {
            return static_cast<std::int16_t>(x == p.fileX && y == p.fileY && z == p.fileZ ? value
                                                                                          : 0);
        });
    CSpectrumRenderer renderer;
    renderer.LoadVolume(path);

    const int n = renderer.m_nx;
    const double c = n / 2.0;
    const double amplitude = value / std::pow(n, 3);
    // The fixed seed repeats the same cells on each run of a given build. Sampling 64 cells keeps
    // the cubes of edge 128, with over two million cells, quick to check.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, n - 1);
    for (int sample = 0; sample < 64; ++sample) {
        const int u = cell(random), v = cell(random), w = cell(random);
        // A voxel on the centre cell has phase 0 for every frequency. One at (1, 6, 3) in an edge
        // of 8 lies -3, 2 and -1 from the centre, different on each axis, so exchanged axes would
        // show.
        const double phase =
            -2.0 * std::numbers::pi *
            ((p.cubeX - c) * (u - c) + (p.cubeY - c) * (v - c) + (p.cubeZ - c) * (w - c)) / n;
        const std::complex<double> expected = std::polar(amplitude, phase);
        const Complex& got = renderer.m_spectrum[SpectrumIndex(renderer, u, v, w)];
        // The tolerance scales with the amplitude, which is 1000 / 512 = 1.95 for an edge of 8 but
        // only about 4.8e-4 for an edge of 128.
        EXPECT_NEAR(got.re, expected.real(), 1e-5 * amplitude + 1e-9) << u << "," << v << "," << w;
        EXPECT_NEAR(got.im, expected.imag(), 1e-5 * amplitude + 1e-9) << u << "," << v << "," << w;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placement, SingleVoxelSpectrumTest,
    ::testing::Values(
        // Data fill the cube: no offsets.
        SingleVoxelCase{8, 8, 8, 4, 4, 4, 4, 4, 4}, SingleVoxelCase{8, 8, 8, 1, 6, 3, 1, 6, 3},
        // Extents (100, 80, 60): N = 128, offsets 14, 24, 34; the file's first and last voxel.
        SingleVoxelCase{100, 80, 60, 0, 0, 0, 14, 24, 34},
        SingleVoxelCase{100, 80, 60, 99, 79, 59, 113, 103, 93},
        // An extent of 101 sits at 13..113; tiny extents sit just below the centre.
        SingleVoxelCase{101, 3, 2, 100, 2, 1, 113, 64, 64},
        // Odd extents in a small cube.
        SingleVoxelCase{5, 7, 3, 0, 6, 2, 1, 6, 4}),
    [](const ::testing::TestParamInfo<SingleVoxelCase>& param) {
        // The voxel belongs in the name because two cases share 8x8x8 and two share 100x80x60, and
        // GoogleTest rejects duplicate names.
        const SingleVoxelCase& c = param.param;
        return std::to_string(c.dimX) + "x" + std::to_string(c.dimY) + "x" +
               std::to_string(c.dimZ) + "At" + std::to_string(c.fileX) + "_" +
               std::to_string(c.fileY) + "_" + std::to_string(c.fileZ);
    });

TEST(SpectrumTest, ConstantCubeHasOnlyTheZeroFrequency) {
    TempDir dir;
    const auto path =
        WriteVolume(dir / "flat.dat", 8, 8, 8, [](int, int, int) { return std::int16_t{300}; });
    CSpectrumRenderer renderer;
    renderer.LoadVolume(path);
    // The loops index the spectrum by an edge of 8, so a different size must stop the test here.
    ASSERT_EQ(renderer.m_nx, 8);
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            for (int w = 0; w < 8; ++w) {
                const Complex& s = renderer.m_spectrum[SpectrumIndex(renderer, u, v, w)];
                // The zero frequency sits at the centre cell, N / 2 = 4 on each axis. With the
                // 1/N^3 scaling it holds the mean voxel value: 512 * 300 / 512 = 300.
                const float expected = (u == 4 && v == 4 && w == 4) ? 300.0f : 0.0f;
                EXPECT_NEAR(s.re, expected, 1e-4);
                EXPECT_NEAR(s.im, 0.0f, 1e-4);
            }
        }
    }
}

TEST(SpectrumTest, CentreVoxelGivesAFlatRealSpectrumAndBytesAreSigned) {
    // Bytes 0xFF 0xFF at the centre cell read as -1; its spectrum is -1/N^3 everywhere.
    TempDir dir;
    std::vector<std::uint8_t> bytes =
        VolumeBytes(4, 4, 4, [](int, int, int) { return std::int16_t{0}; });
    // Six bytes come before the voxels, which take two bytes each with x running fastest and z
    // slowest. Cell (2, 2, 2) is voxel 42, so its bytes start at 6 + 84 = 90.
    const std::size_t centre = 6 + 2 * ((2 * 4 + 2) * 4 + 2);
    // Both bytes are equal, so the result does not depend on byte order. Read as unsigned they
    // would give 65535 instead of -1.
    bytes[centre] = 0xFF;
    bytes[centre + 1] = 0xFF;
    WriteBytes(dir / "minus.dat", bytes);
    CSpectrumRenderer renderer;
    renderer.LoadVolume(dir / "minus.dat");
    for (std::size_t i = 0; i < renderer.m_spectrum.size(); ++i) {
        EXPECT_FLOAT_EQ(renderer.m_spectrum[i].re, -1.0f / 64.0f) << i;
        EXPECT_NEAR(renderer.m_spectrum[i].im, 0.0f, 1e-9) << i;
    }
}

TEST(SpectrumTest, SingleVoxelVolumeIsItsOwnSpectrum) {
    TempDir dir;
    const auto path =
        WriteVolume(dir / "one.dat", 1, 1, 1, [](int, int, int) { return std::int16_t{-1234}; });
    CSpectrumRenderer renderer;
    renderer.LoadVolume(path);
    ASSERT_EQ(renderer.m_nx, 1);
    ASSERT_EQ(renderer.m_imageWidth, 1);
    // An edge of 1 makes the transform the identity and the scale 1, so the value must come
    // through exactly, sign included.
    EXPECT_EQ(renderer.m_spectrum[0].re, -1234.0f);
    EXPECT_EQ(renderer.m_spectrum[0].im, 0.0f);
}

TEST(SpectrumTest, BytesAfterTheVoxelsAreIgnored) {
    TempDir dir;
    auto voxel = [](int x, int y, int z) { return static_cast<std::int16_t>(x * 7 - y * 3 + z); };
    std::vector<std::uint8_t> bytes = VolumeBytes(5, 4, 3, voxel);
    WriteBytes(dir / "exact.dat", bytes);
    // Three bytes are one and a half voxels, so the surplus is not even a whole number of values.
    bytes.insert(bytes.end(), {0x12, 0x34, 0x56});
    WriteBytes(dir / "longer.dat", bytes);

    CSpectrumRenderer exact;
    CSpectrumRenderer longer;
    exact.LoadVolume(dir / "exact.dat");
    longer.LoadVolume(dir / "longer.dat");
    ASSERT_EQ(exact.m_spectrum.size(), longer.m_spectrum.size());
    for (std::size_t i = 0; i < exact.m_spectrum.size(); ++i) {
        // Exact equality, since both loads should transform the same voxels in the same way.
        EXPECT_EQ(exact.m_spectrum[i].re, longer.m_spectrum[i].re);
        EXPECT_EQ(exact.m_spectrum[i].im, longer.m_spectrum[i].im);
    }
}

// Holds for a new renderer and for one whose load has failed. Sizes, buffers and plans are checked
// along with HasVolume, because a size that outlived its buffer would describe memory that is
// gone.
void ExpectEmpty(const CSpectrumRenderer& renderer) {
    EXPECT_FALSE(renderer.HasVolume());
    EXPECT_EQ(renderer.m_nx, 0);
    EXPECT_EQ(renderer.m_ny, 0);
    EXPECT_EQ(renderer.m_nz, 0);
    EXPECT_EQ(renderer.m_imageWidth, 0);
    EXPECT_EQ(renderer.m_imageHeight, 0);
    EXPECT_EQ(renderer.m_dimX, 0);
    EXPECT_FALSE(renderer.m_spectrum);
    EXPECT_FALSE(renderer.m_slice);
    EXPECT_FALSE(renderer.m_image);
    EXPECT_FALSE(renderer.m_slicePlan);
    EXPECT_FALSE(renderer.m_volumePlan);
}

// The first volume is the larger, so a buffer kept from it would show by its size: 16^3 = 4096
// spectrum cells where 64 are expected.
TEST(LoadLifecycleTest, SecondSmallerLoadReplacesEveryBuffer) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteVolume(dir / "big.dat", 16, 16, 16,
                                    [](int x, int, int) { return static_cast<std::int16_t>(x); }));
    ASSERT_EQ(renderer.m_nx, 16);
    renderer.OpenVolume(
        WriteVolume(dir / "small.dat", 3, 4, 2, [](int, int, int) { return std::int16_t{5}; }));
    EXPECT_TRUE(renderer.HasVolume());
    EXPECT_EQ(renderer.m_dimX, 3);
    EXPECT_EQ(renderer.m_dimY, 4);
    EXPECT_EQ(renderer.m_dimZ, 2);
    for (int size : {renderer.m_nx, renderer.m_ny, renderer.m_nz, renderer.m_imageWidth,
                     renderer.m_imageHeight}) {
        // The longest extent, 4, sets the edge for all three axes, although the file is only 3 by
        // 4 by 2.
        EXPECT_EQ(size, 4);
    }
    // 4^3 spectrum cells, 4^2 slice elements and three image values for each of the 16 pixels.
    EXPECT_EQ(renderer.m_spectrum.size(), 64u);
    EXPECT_EQ(renderer.m_slice.size(), 16u);
    EXPECT_EQ(renderer.m_image.size(), 48u);
    // The first image of the new volume is its own z-projection: 5 * 2 voxels / N.
    EXPECT_NEAR(SliceReal(renderer, 2, 2), 5.0f * 2 / 4, 1e-5);
}

TEST(LoadLifecycleTest, EmptyRendererIsSafeToUse) {
    CSpectrumRenderer renderer;
    ExpectEmpty(renderer);
    // With no volume, rendering and turning must return without creating anything; the second
    // ExpectEmpty confirms it.
    renderer.RenderSlice();
    renderer.RotateX(10.0f);
    renderer.RotateY(-10.0f);
    renderer.RenderSlice();
    ExpectEmpty(renderer);
}

class MalformedFileTest : public ::testing::TestWithParam<MalformedVolume> {};

TEST_P(MalformedFileTest, FailsWithItsMessageAndLeavesNoVolume) {
    const MalformedVolume& c = GetParam();
    TempDir dir;
    CSpectrumRenderer renderer;
    // A good volume goes in first, so that the failed load has earlier state to clear.
    renderer.OpenVolume(
        WriteVolume(dir / "good.dat", 8, 8, 8, [](int, int, int) { return std::int16_t{1}; }));
    ASSERT_TRUE(renderer.HasVolume());

    const std::string name = std::string(c.label) + ".dat";
    const auto path = dir / name;
    WriteBytes(path, c.bytes);
    renderer.ReleaseSpectrum();
    try {
        renderer.LoadVolume(path);
        // FAIL returns from the test at once, so the checks below run only after the expected
        // exception. An exception of another type is not caught here and fails the test as well.
        FAIL() << "loading " << name << " did not fail";
    } catch (const VolumeLoadError& error) {
        // The message is built from the file name alone, whereas path() has to return the whole
        // path.
        EXPECT_EQ(std::string(error.what()), MalformedVolumeMessage(c, name));
        EXPECT_EQ(error.path(), path);
    }
    ExpectEmpty(renderer);
    renderer.RenderSlice();
    renderer.RotateY(5.0f);

    // A good file loads again afterwards.
    renderer.OpenVolume(dir / "good.dat");
    EXPECT_TRUE(renderer.HasVolume());
}

INSTANTIATE_TEST_SUITE_P(Classes, MalformedFileTest, ::testing::ValuesIn(MalformedVolumes()),
                         [](const ::testing::TestParamInfo<MalformedVolume>& param) {
                             // The label serves as file name and as test name, so it is limited to
                             // letters, digits and underscores.
                             return std::string(param.param.label);
                         });

TEST(MalformedFileTest, MissingFileAndFolderNameTheProblem) {
    TempDir dir;
    CSpectrumRenderer renderer;
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {dir / "gone.dat", "\"gone.dat\" cannot be opened: No such file or directory"},
        {dir.path(), "\"" + dir.path().filename().string() + "\" is a folder, not a volume file"},
    };
    for (const auto& c : cases) {
        try {
            renderer.LoadVolume(c.path);
            // ADD_FAILURE, unlike FAIL, does not return, so the folder case still runs when the
            // missing file has loaded.
            ADD_FAILURE() << c.path << " loaded";
        } catch (const VolumeLoadError& error) {
            // The missing file's message ends in the system's own text for the error, so the
            // expected string is tied to platforms that word it this way.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        ExpectEmpty(renderer);
    }
}

TEST(MessageFormatTest, CountsHaveThousandsSeparators) {
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(999), "999");
    // Groups after the first keep their leading zeros: 1030 is "1,030", not "1,30".
    EXPECT_EQ(FormatCount(1030), "1,030");
    EXPECT_EQ(FormatCount(524294), "524,294");
    EXPECT_EQ(FormatCount(1073741824), "1,073,741,824");
}

} // namespace
