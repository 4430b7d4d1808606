// The parallel view against the view written out plainly: the sampling loop in its
// documented order (truncation, wrapped taps, double sums), the centring swap, a 2-D
// DFT in double precision and the swap back. And the image must not depend on the
// number of threads at all, bit for bit.

#include "renderer/Exposure.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/PlainProjection.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

namespace {

struct View {
    float turnY;
    float turnX;
};

const View kViews[] = {{0.0f, 0.0f}, {30.0f, 20.0f}, {-71.0f, 133.0f}, {45.0f, 45.0f}};

class ParallelRenderTest : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempDir;
        // Odd extents, so the data sit off-centre in a padded cube of edge 32.
        s_volume = WriteVolume(*s_folder / "odd.dat", 23, 17, 29, [](int x, int y, int z) {
            const int r2 = (x - 11) * (x - 11) + (y - 8) * (y - 8) + (z - 14) * (z - 14);
            return static_cast<std::int16_t>((r2 < 60 ? 900 : 0) + (x * 7 + y * 13 + z * 5) % 50);
        });
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    // The slice and image bytes of every view, rendered with `threads` threads.
    static std::vector<std::vector<std::uint8_t>> RenderAll(CSpectrumRenderer& renderer,
                                                            int threads) {
        renderer.SetThreadCount(threads);
        renderer.OpenVolume(s_volume);
        std::vector<std::vector<std::uint8_t>> bytes;
        for (const View& view : kViews) {
            renderer.ResetView();
            renderer.Turn(view.turnY, view.turnX);
            const auto* slice = reinterpret_cast<const std::uint8_t*>(renderer.m_slice.get());
            bytes.emplace_back(slice, slice + renderer.m_slice.size() * sizeof(Complex));
            bytes.emplace_back(renderer.m_image.get(),
                               renderer.m_image.get() + renderer.m_image.size());
        }
        return bytes;
    }

    static TempDir* s_folder;
    static std::filesystem::path s_volume;
};

TempDir* ParallelRenderTest::s_folder = nullptr;
std::filesystem::path ParallelRenderTest::s_volume;

TEST_P(ParallelRenderTest, MatchesThePlainViewWithinRounding) {
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(GetParam());
    renderer.ChooseExposureAgain();
    renderer.LoadVolume(s_volume);
    ASSERT_EQ(renderer.m_imageWidth, 32);
    for (const View& view : kViews) {
        renderer.ResetView();
        renderer.Turn(view.turnY, view.turnX);
        const std::vector<double> plain = PlainProjection(renderer);
        double largest = 0.0;
        for (double value : plain) {
            largest = std::max(largest, std::abs(value));
        }
        ASSERT_GT(largest, 100.0);
        const int n = renderer.m_imageWidth;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const std::size_t at = static_cast<std::size_t>(i) * n + j;
                ASSERT_NEAR(renderer.m_slice[at].re, plain[at], 2e-5 * largest)
                    << "view (" << view.turnY << ", " << view.turnX << ") pixel " << i << "," << j;
                const std::uint8_t grey =
                    renderer.m_image[3 * (static_cast<std::size_t>(j) * n + i)];
                ASSERT_EQ(grey, GreyValue(renderer.m_slice[at].re, g_exposureShift));
            }
        }
    }
}

TEST_P(ParallelRenderTest, ImageDoesNotDependOnTheThreadCount) {
    CSpectrumRenderer single;
    CSpectrumRenderer parallel;
    const auto expected = RenderAll(single, 1);
    const auto actual = RenderAll(parallel, GetParam());
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(actual[k], expected[k])
            << (k % 2 == 0 ? "slice" : "image") << " of view " << k / 2;
    }
}

// A count of 0 is one thread per core, whatever the machine has.
INSTANTIATE_TEST_SUITE_P(Threads, ParallelRenderTest, testing::Values(1, 2, 3, 7, 0),
                         [](const testing::TestParamInfo<int>& param) {
                             return param.param == 0 ? std::string("AllCores")
                                                     : std::to_string(param.param);
                         });

// Changing the thread count with a volume loaded keeps rendering the same image.
TEST(ParallelRender, ThreadCountCanChangeWhileAVolumeIsLoaded) {
    TempDir folder;
    const auto volume = WriteVolume(folder / "v.dat", 16, 16, 16, [](int x, int y, int z) {
        return static_cast<std::int16_t>(x * 3 + y * 5 + z * 7);
    });
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(1);
    renderer.ChooseExposureAgain();
    renderer.LoadVolume(volume);
    renderer.RotateY(25.0f);
    renderer.RenderSlice();
    const std::vector<std::uint8_t> first(renderer.m_image.get(),
                                          renderer.m_image.get() + renderer.m_image.size());
    for (int threads : {5, 2, 0, 1}) {
        renderer.SetThreadCount(threads);
        renderer.RenderSlice();
        EXPECT_TRUE(std::equal(first.begin(), first.end(), renderer.m_image.get()))
            << threads << " threads";
    }
}

// While the exposure is being chosen the image is formed with the previous choice; it
// must come out as if converted after the choice, whether the previous choice is
// chosen again (a volume opened again) or not (a brighter volume opened next).
TEST(ParallelRender, ImageFollowsTheExposureChosenWhateverCameBefore) {
    TempDir folder;
    auto ball = [](int brightness) {
        return [brightness](int x, int y, int z) {
            const int r2 = (x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 8) * (z - 8);
            return static_cast<std::int16_t>(r2 < 30 ? brightness : 0);
        };
    };
    const auto dim = WriteVolume(folder / "dim.dat", 16, 16, 16, ball(400));
    const auto bright = WriteVolume(folder / "bright.dat", 16, 16, 16, ball(9000));
    CSpectrumRenderer renderer;
    std::int32_t dimExposure = 0;
    for (const auto& volume : {dim, dim, bright, dim}) {
        renderer.ResetView();
        renderer.RotateY(20.0f);
        renderer.ReleaseSpectrum();
        renderer.ChooseExposureAgain();
        renderer.LoadVolume(volume);
        renderer.RenderSlice();
        if (volume == dim) {
            if (dimExposure == 0) {
                dimExposure = g_exposureShift;
            }
            EXPECT_EQ(g_exposureShift, dimExposure);
        } else {
            EXPECT_GT(g_exposureShift, dimExposure);
        }
        const auto n = static_cast<std::size_t>(renderer.m_imageWidth);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                ASSERT_EQ(renderer.m_image[3 * (j * n + i)],
                          GreyValue(renderer.m_slice[i * n + j].re, g_exposureShift))
                    << volume.filename() << " pixel " << i << "," << j;
            }
        }
    }
    EXPECT_GT(dimExposure, 0);
}

} // namespace
