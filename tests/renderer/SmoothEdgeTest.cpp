// Cubes whose edge is not a power of two (any even edge with factors up to 7, as
// CubeSource loads choose them): the spectrum against its plain definition, every
// view against the plainly sampled and transformed slice, and images that do not
// depend on the thread count. Edges with an odd half (6, 10, 18, 30) flip the sign that
// the centring shifts leave.

#include "renderer/SpectrumRenderer.h"
#include "tests/support/MemorySource.h"
#include "tests/support/PlainProjection.h"
#include "tests/support/VolumeFiles.h"

#include "tests/renderer/RendererTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// One volume for the tests: x, y and z are its extents in voxels, and edge is the cube edge that
// the load must choose for it. In the cases below that is the longest extent, except that 1 x 1 x
// 1 needs edge 2 because an edge is even.
struct EdgeCase {
    int x, y, z;
    int edge;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.x << "x" << c.y << "x" << c.z << " in " << c.edge;
}

// A ball of 700 around (4, 3, 5) on a pattern from -60 to 140. The different factors per axis make
// swapped or mirrored axes show up as wrong values. At the ball's centre, 536 % 201 = 134 gives
// 700 + 134 - 60 = 774; at (0, 0, 0) the value is -60.
float Voxel(int x, int y, int z) {
    const int r2 = (x - 4) * (x - 4) + (y - 3) * (y - 3) + (z - 5) * (z - 5);
    return static_cast<float>((r2 < 12 ? 700 : 0) + (x * 37 + y * 11 + z * 71) % 201 - 60);
}

const float kTurns[][2] = {{0.0f, 0.0f}, {30.0f, 20.0f}, {-71.0f, 133.0f}, {45.0f, 45.0f}};

class SmoothEdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(SmoothEdgeTest, SpectrumAndViewsMatchThePlainDefinitions) {
    const EdgeCase c = GetParam();
    TempDir folder;
    for (int threads : {1, 3}) {
        MemorySource source(folder / "v.raw", ShapeOf(c.x, c.y, c.z), Voxel);
        CSpectrumRenderer renderer;
        renderer.SetThreadCount(threads);
        renderer.LoadVolume(source);
        ASSERT_EQ(renderer.m_nx, c.edge);
        ASSERT_EQ(renderer.m_imageWidth, c.edge);

        std::vector<std::vector<double>> views;
        for (const auto& turn : kTurns) {
            // Rotations add to the current view, so each turn starts from the reset one. Y comes
            // before X because the two do not commute.
            renderer.ResetView();
            renderer.RotateY(turn[0]);
            renderer.RotateX(turn[1]);
            renderer.RenderSlice();
            const std::vector<double> plain = PlainProjection(renderer);
            double largest = 0.0;
            for (double value : plain) {
                largest = std::max(largest, std::abs(value));
            }
            // The tolerance below scales with the largest magnitude, so this rules out an empty
            // view, where zeros would match zeros. Magnitudes are needed since the 1 x 1 x 1
            // volume holds only -60.
            ASSERT_GT(largest, 1.0);
            for (std::size_t k = 0; k < plain.size(); ++k) {
                ASSERT_NEAR(renderer.m_slice[k].re, plain[k], 2e-5 * largest)
                    << "view " << turn[0] << "," << turn[1] << " element " << k << ", " << threads
                    << " threads";
            }
        }

        // Copied after the views are rendered, so a render that altered the spectrum would fail
        // here too.
        const std::vector<Complex> fast(renderer.m_spectrum.get(),
                                        renderer.m_spectrum.get() + renderer.m_spectrum.size());
        const std::vector<Complex> plain = PlainSpectrum(renderer, c.x, c.y, c.z, Voxel);
        double largest = 0.0;
        for (const Complex& value : plain) {
            largest = std::max({largest, std::abs(double{value.re}), std::abs(double{value.im})});
        }
        for (std::size_t k = 0; k < plain.size(); ++k) {
            ASSERT_NEAR(fast[k].re, plain[k].re, 1e-5 * largest) << "element " << k;
            ASSERT_NEAR(fast[k].im, plain[k].im, 1e-5 * largest) << "element " << k;
        }
    }
}

TEST_P(SmoothEdgeTest, ImagesDoNotDependOnTheThreadCount) {
    const EdgeCase c = GetParam();
    TempDir folder;
    std::vector<std::vector<std::uint8_t>> first;
    // With 7 threads, the cubes of edge 6 and 2 have fewer planes than threads.
    for (int threads : {1, 2, 7}) {
        MemorySource source(folder / "v.raw", ShapeOf(c.x, c.y, c.z), Voxel);
        CSpectrumRenderer renderer;
        renderer.SetThreadCount(threads);
        renderer.OpenVolume(source);
        std::vector<std::vector<std::uint8_t>> bytes;
        for (const auto& turn : kTurns) {
            renderer.ResetView();
            renderer.RotateY(turn[0]);
            renderer.RotateX(turn[1]);
            renderer.RenderSlice();
            bytes.push_back(SliceBytes(renderer));
            bytes.push_back(ImageBytes(renderer));
        }
        // Each pass stores eight buffers, a slice and an image per turn, so this is empty only for
        // the single-threaded pass, which becomes the reference.
        if (first.empty()) {
            first = bytes;
        } else {
            EXPECT_EQ(bytes, first) << threads << " threads";
        }
    }
}

// Edge 2 also has an odd half, while 12 and 40 have even halves and cover the other sign.
INSTANTIATE_TEST_SUITE_P(Edges, SmoothEdgeTest,
                         testing::Values(EdgeCase{5, 6, 3, 6}, EdgeCase{9, 7, 10, 10},
                                         EdgeCase{11, 12, 5, 12}, EdgeCase{17, 13, 18, 18},
                                         EdgeCase{29, 21, 30, 30}, EdgeCase{7, 40, 33, 40},
                                         EdgeCase{1, 1, 1, 2}));

} // namespace
