// The load's spectrum against its definition: the padded cube, centring swap,
// estimated 3-D transform with scaling, swap again (ShiftVolume, TransformVolume),
// on small volumes whose odd extents leave uneven empty layers, including the edges
// 1 and 2 where the half-edge shifts behave differently.

#include "renderer/SpectrumRenderer.h"
#include "renderer/CubeEdge.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Extents {
    int x;
    int y;
    int z;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Extents.
void PrintTo(const Extents& e, std::ostream* os) {
    *os << e.x << " x " << e.y << " x " << e.z;
}

// Repeatable values from -60 to 140, with a different step along each axis so that exchanged axes
// show. Voxel(1, 1, 1) is 119 - 60 = 59, and the origin gives -60, so even the 1 x 1 x 1 volume is
// not all zero.
std::int16_t Voxel(int x, int y, int z) {
    return static_cast<std::int16_t>(((x * 37 + y * 11 + z * 71) % 201) - 60);
}

// A copy is needed because PlainSpectrum overwrites the renderer's buffer.
std::vector<Complex> CopyOf(const CSpectrumRenderer& r) {
    return std::vector<Complex>(r.m_spectrum.get(), r.m_spectrum.get() + r.m_spectrum.size());
}

// The spectrum by its definition, computed in the renderer's own buffer.
std::vector<Complex> PlainSpectrum(CSpectrumRenderer& r, const Extents& e) {
    const int n = r.m_nx;
    // The buffer still holds the loaded spectrum; clearing it makes the padding and the imaginary
    // parts zero.
    std::memset(static_cast<void*>(r.m_spectrum.get()), 0, r.m_spectrum.size() * sizeof(Complex));
    const int ox = PaddingOffset(n, e.x);
    const int oy = PaddingOffset(n, e.y);
    const int oz = PaddingOffset(n, e.z);
    for (int z = 0; z < e.z; ++z) {
        for (int y = 0; y < e.y; ++y) {
            for (int x = 0; x < e.x; ++x) {
                // x varies slowest and z is contiguous: with n = 4, padded position (1, 2, 3)
                // lands at (1 * 4 + 2) * 4 + 3 = 27. The cast comes first so the products are
                // formed in std::size_t.
                const std::size_t at = (static_cast<std::size_t>(x + ox) * n + (y + oy)) * n +
                                       static_cast<std::size_t>(z + oz);
                r.m_spectrum[at].re = static_cast<float>(Voxel(x, y, z));
            }
        }
    }
    r.ShiftVolume();
    r.TransformVolume();
    r.ShiftVolume();
    return CopyOf(r);
}

class FastLoadTest : public testing::TestWithParam<Extents> {};

// The loaded spectrum must be copied before PlainSpectrum runs, since both use the same buffer.
// The renderer has to be loaded first, as the plain route takes its cube edge and storage from it.
TEST_P(FastLoadTest, SpectrumMatchesShiftTransformShift) {
    const Extents e = GetParam();
    TempDir folder;
    const auto volume = WriteVolume(folder / "v.dat", e.x, e.y, e.z, Voxel);
    for (int threads : {1, 3}) {
        CSpectrumRenderer renderer;
        renderer.SetThreadCount(threads);
        renderer.LoadVolume(volume);
        ASSERT_TRUE(renderer.HasVolume());
        const std::vector<Complex> fast = CopyOf(renderer);
        const std::vector<Complex> plain = PlainSpectrum(renderer, e);
        ASSERT_EQ(fast.size(), plain.size());
        double largest = 0.0;
        for (const Complex& value : plain) {
            largest = std::max({largest, std::abs(double{value.re}), std::abs(double{value.im})});
        }
        // An all-zero reference would make the tolerance zero and let an empty result pass.
        ASSERT_GT(largest, 0.0);
        for (std::size_t k = 0; k < plain.size(); ++k) {
            // The tolerance scales with the largest component because the two routes may round
            // differently; a bound relative to each element would be too strict for those near
            // zero.
            ASSERT_NEAR(fast[k].re, plain[k].re, 1e-5 * largest) << "element " << k;
            ASSERT_NEAR(fast[k].im, plain[k].im, 1e-5 * largest) << "element " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OddSizes, FastLoadTest,
                         testing::Values(Extents{1, 1, 1}, Extents{2, 1, 1}, Extents{1, 2, 2},
                                         Extents{3, 5, 7}, Extents{13, 6, 9}, Extents{5, 31, 3},
                                         Extents{33, 20, 17}),
                         [](const testing::TestParamInfo<Extents>& param) {
                             // Test names may not contain spaces, so the form is "3x5x7" and not
                             // the one PrintTo writes.
                             return std::to_string(param.param.x) + "x" +
                                    std::to_string(param.param.y) + "x" +
                                    std::to_string(param.param.z);
                         });

// The spectrum does not depend on the thread count, bit for bit.
TEST(FastLoad, SpectrumDoesNotDependOnTheThreadCount) {
    TempDir folder;
    const auto volume = WriteVolume(folder / "v.dat", 45, 37, 40, Voxel);
    std::vector<Complex> first;
    for (int threads : {1, 2, 7}) {
        CSpectrumRenderer renderer;
        renderer.SetThreadCount(threads);
        renderer.LoadVolume(volume);
        const std::vector<Complex> spectrum = CopyOf(renderer);
        // The single-threaded run comes first and becomes the reference for 2 and 7 threads.
        if (first.empty()) {
            first = spectrum;
            continue;
        }
        ASSERT_EQ(spectrum.size(), first.size());
        // Comparing bytes is stricter than comparing floats: it also tells 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(spectrum.data(), first.data(), first.size() * sizeof(Complex)), 0)
            << threads << " threads";
    }
}

} // namespace
