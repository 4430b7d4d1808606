// The plain slice operations that the fast view is held against, checked by what they
// must be: the centring swap undoes itself exactly, and the unnormalised backward
// transform applied twice gives W * H times the slice reflected through its origin,
// x(i, j) -> W H x(-i mod W, -j mod H).

#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class PlainSliceTest : public ::testing::TestWithParam<int> {
protected:
    // A renderer whose slice is edge x edge and planned, filled with random values.
    void SetUp() override {
        const int edge = GetParam();
        m_renderer.SetThreadCount(1);
        m_renderer.LoadVolume(WriteVolume(m_dir / "line.dat", edge, 1, 1,
                                          [](int x, int, int) { return std::int16_t(x + 1); }));
        ASSERT_EQ(m_renderer.m_imageWidth, edge);
        ASSERT_EQ(m_renderer.m_imageHeight, edge);
        std::mt19937 random(static_cast<unsigned>(edge));
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (std::size_t k = 0; k < m_renderer.m_slice.size(); ++k) {
            m_renderer.m_slice[k] = Complex{value(random), value(random)};
        }
        m_original.assign(m_renderer.m_slice.get(),
                          m_renderer.m_slice.get() + m_renderer.m_slice.size());
    }

    TempDir m_dir;
    CSpectrumRenderer m_renderer;
    std::vector<Complex> m_original;
};

TEST_P(PlainSliceTest, ShiftTwiceIsTheIdentityBitForBit) {
    m_renderer.ShiftSlice();
    if (GetParam() > 1) {
        EXPECT_NE(std::memcmp(m_renderer.m_slice.get(), m_original.data(),
                              m_original.size() * sizeof(Complex)),
                  0)
            << "one shift left the slice as it was";
    }
    m_renderer.ShiftSlice();
    EXPECT_EQ(std::memcmp(m_renderer.m_slice.get(), m_original.data(),
                          m_original.size() * sizeof(Complex)),
              0);
}

TEST_P(PlainSliceTest, TransformTwiceIsTheReflectedSliceTimesItsSize) {
    m_renderer.TransformSlice();
    m_renderer.TransformSlice();
    const int w = m_renderer.m_imageWidth;
    const int h = m_renderer.m_imageHeight;
    const double size = static_cast<double>(w) * h;
    // Single-precision transforms: rounding grows with log2 of the length.
    const double tolerance = 1e-6 * size * (1.0 + std::log2(size));
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            const Complex& got = m_renderer.m_slice[static_cast<std::size_t>(i) * h + j];
            const Complex& from =
                m_original[static_cast<std::size_t>((w - i) % w) * h + (h - j) % h];
            ASSERT_NEAR(got.re, size * from.re, tolerance) << "at " << i << "," << j;
            ASSERT_NEAR(got.im, size * from.im, tolerance) << "at " << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, PlainSliceTest, ::testing::Values(2, 4, 8, 32),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Edge" + std::to_string(param.param);
                         });

} // namespace
