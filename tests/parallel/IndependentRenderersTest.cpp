// Renderers that keep their own exposure are independent objects: two of them, each on
// a thread of its own with a volume of its own, form the same slices and images as
// when they render one after the other, choose their own exponents, and leave the
// program's g_exposureShift alone; a renderer that keeps none still shares it.

#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Rendered {
    std::vector<std::uint8_t> bytes; // slices and images of every view
    std::int32_t exposure = 0;
};

const float kTurns[][2] = {{0.0f, 0.0f}, {35.0f, -10.0f}, {-80.0f, 60.0f}, {120.0f, 15.0f}};

Rendered RenderViews(CSpectrumRenderer& renderer, const std::filesystem::path& volume) {
    renderer.OpenVolume(volume);
    Rendered rendered;
    rendered.exposure = renderer.ExposureShift();
    for (const auto& turn : kTurns) {
        renderer.ResetView();
        renderer.Turn(turn[0], turn[1]);
        const auto* slice = reinterpret_cast<const std::uint8_t*>(renderer.m_slice.get());
        rendered.bytes.insert(rendered.bytes.end(), slice,
                              slice + renderer.m_slice.size() * sizeof(Complex));
        rendered.bytes.insert(rendered.bytes.end(), renderer.m_image.get(),
                              renderer.m_image.get() + renderer.m_image.size());
    }
    return rendered;
}

// A ball whose brightness sets the exponent its images choose.
std::filesystem::path Ball(const TempDir& folder, const std::string& name, std::int16_t value) {
    return WriteVolume(folder / name, 30, 26, 22, [value](int x, int y, int z) {
        const int r2 = (x - 14) * (x - 14) + (y - 12) * (y - 12) + (z - 10) * (z - 10);
        return static_cast<std::int16_t>(r2 < 70 ? value : (x + 2 * y + 3 * z) % 9);
    });
}

TEST(IndependentRenderersTest, TwoThreadsRenderTwoVolumesAsOneAfterTheOther) {
    TempDir folder;
    const std::filesystem::path volumes[] = {Ball(folder, "dim.dat", 40),
                                             Ball(folder, "bright.dat", 12000)};
    Rendered alone[2];
    for (int k = 0; k < 2; ++k) {
        CSpectrumRenderer renderer;
        renderer.KeepOwnExposure();
        renderer.SetThreadCount(2);
        alone[k] = RenderViews(renderer, volumes[k]);
    }
    ASSERT_NE(alone[0].exposure, alone[1].exposure) << "the volumes must choose apart";

    g_exposureShift = 77;
    Rendered together[2];
    std::vector<std::thread> threads;
    threads.reserve(2);
    for (int k = 0; k < 2; ++k) {
        threads.emplace_back([&, k] {
            CSpectrumRenderer renderer;
            renderer.KeepOwnExposure();
            renderer.SetThreadCount(2);
            together[k] = RenderViews(renderer, volumes[k]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(together[k].exposure, alone[k].exposure) << k;
        EXPECT_TRUE(together[k].bytes == alone[k].bytes) << "volume " << k;
    }
    EXPECT_EQ(g_exposureShift, 77) << "renderers with their own exposure leave the program's";
}

TEST(IndependentRenderersTest, ARendererWithoutItsOwnExposureSharesTheProgramsExponent) {
    TempDir folder;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(Ball(folder, "bright.dat", 12000));
    EXPECT_NE(g_exposureShift, 0);
    EXPECT_EQ(renderer.ExposureShift(), g_exposureShift);
    renderer.SetExposureShift(5);
    EXPECT_EQ(g_exposureShift, 5);
}

} // namespace
