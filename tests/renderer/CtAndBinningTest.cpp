// CT numbers converted to attenuation relative to water, automatically for CT sources
// and on request for others; volumes that do not fit the memory binned by the smallest
// factor that fits, or refused with full resolution.

#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <optional>
#include <vector>

namespace {

std::vector<Complex> SpectrumOf(const CSpectrumRenderer& r) {
    return std::vector<Complex>(r.m_spectrum.get(), r.m_spectrum.get() + r.m_spectrum.size());
}

bool SameBits(const std::vector<Complex>& a, const std::vector<Complex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

// Hounsfield units and the attenuation each stands for, in thousandths of water's: air
// 0, water 1000, clamped at 0.
const float kHounsfield[] = {-1000.0f, -2000.0f, 0.0f, 500.0f, 1000.0f, 3000.0f, -500.0f, -250.0f};
const float kAttenuation[] = {0.0f, 0.0f, 1000.0f, 1500.0f, 2000.0f, 4000.0f, 500.0f, 750.0f};

float HounsfieldVoxel(int x, int y, int z) {
    return kHounsfield[(x + 3 * y + 5 * z) % 8];
}

float AttenuationVoxel(int x, int y, int z) {
    return kAttenuation[(x + 3 * y + 5 * z) % 8];
}

// The conversion as chosen; unset, as the source's modality says (a renderer without a
// source opener cannot read a volume again, so it recognises nothing by its values).
std::vector<Complex> Loaded(MemorySource& source, std::optional<bool> ctConversion,
                            bool* converted = nullptr) {
    CSpectrumRenderer renderer;
    renderer.SetCtConversion(ctConversion);
    renderer.LoadVolume(source);
    if (converted != nullptr) {
        *converted = renderer.Geometry().ctConverted;
    }
    return SpectrumOf(renderer);
}

TEST(CtConversionTest, CtSourcesAreConvertedOthersOnlyWhenAsked) {
    TempDir folder;
    VolumeShape ct = ShapeOf(12, 10, 9);
    ct.modality = "CT";
    VolumeShape mr = ShapeOf(12, 10, 9);
    mr.modality = "MR";
    MemorySource ctSource(folder / "ct.dcm", ct, HounsfieldVoxel);
    MemorySource mrSource(folder / "mr.nii", mr, HounsfieldVoxel);
    MemorySource attenuation(folder / "mu.nii", ShapeOf(12, 10, 9), AttenuationVoxel);
    MemorySource hounsfield(folder / "hu.nii", ShapeOf(12, 10, 9), HounsfieldVoxel);
    const std::vector<Complex> expected = Loaded(attenuation, false);
    const std::vector<Complex> unconverted = Loaded(hounsfield, false);
    ASSERT_FALSE(SameBits(expected, unconverted));

    bool converted = false;
    EXPECT_TRUE(SameBits(Loaded(ctSource, std::nullopt, &converted), expected));
    EXPECT_TRUE(converted);
    EXPECT_TRUE(SameBits(Loaded(mrSource, std::nullopt, &converted), unconverted));
    EXPECT_FALSE(converted);
    EXPECT_TRUE(SameBits(Loaded(mrSource, true, &converted), expected));
    EXPECT_TRUE(converted);
    // Forced off, not even CT is converted.
    EXPECT_TRUE(SameBits(Loaded(ctSource, false, &converted), unconverted));
    EXPECT_FALSE(converted);
}

// A water ball in air: converted, the air shows black and the ball bright.
TEST(CtConversionTest, AirIsBlackAroundAWaterBall) {
    TempDir folder;
    VolumeShape shape = ShapeOf(16, 16, 16);
    shape.modality = "CT";
    MemorySource source(folder / "ball.dcm", shape, [](int x, int y, int z) {
        const int r2 = (x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 8) * (z - 8);
        return r2 < 16 ? 0.0f : -1000.0f;
    });
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    const auto n = static_cast<std::size_t>(renderer.m_imageWidth);
    EXPECT_EQ(renderer.m_image[3 * (8 * n + 8)], 255); // through the ball's centre
    EXPECT_EQ(renderer.m_image[3 * (1 * n + 1)], 0);   // air only
}

float Ramp(int x, int y, int z) {
    return static_cast<float>((x * 37 + y * 11 + z * 71) % 201 - 60);
}

// The mean of each 2 x 2 x 2 bin of Ramp over 41 x 36 x 41 voxels; the last bin along x
// and z holds one layer only.
float BinnedRamp(int bx, int by, int bz) {
    double sum = 0.0;
    int count = 0;
    for (int z = 2 * bz; z < std::min(41, 2 * bz + 2); ++z) {
        for (int y = 2 * by; y < std::min(36, 2 * by + 2); ++y) {
            for (int x = 2 * bx; x < std::min(41, 2 * bx + 2); ++x) {
                sum += Ramp(x, y, z);
                ++count;
            }
        }
    }
    return static_cast<float>(sum / count);
}

// At full size 41 x 36 x 41 takes a 42-cube (42^3 spectrum elements: 593 kB); binned
// by 2 a 24-cube (111 kB); by 3 a 14-cube (22 kB).
TEST(BinningTest, AVolumeThatDoesNotFitIsBinnedBySmallestFactorThatFits) {
    TempDir folder;
    MemorySource source(folder / "big.nii", ShapeOf(41, 36, 41, 0.5, 0.5, 0.5), Ramp);
    CSpectrumRenderer renderer;
    renderer.SetMemoryBudget(300'000);
    renderer.LoadVolume(source);
    ASSERT_TRUE(renderer.HasVolume());
    const VolumeGeometry& geometry = renderer.Geometry();
    EXPECT_EQ(geometry.binning, 2);
    EXPECT_EQ(renderer.m_dimX, 21);
    EXPECT_EQ(renderer.m_dimY, 18);
    EXPECT_EQ(renderer.m_dimZ, 21);
    EXPECT_EQ(renderer.m_nx, 24);
    EXPECT_DOUBLE_EQ(geometry.spacing[0], 1.0);
    EXPECT_DOUBLE_EQ(geometry.spacing[2], 1.0);
    EXPECT_DOUBLE_EQ(geometry.pixelSize, 1.0);
    EXPECT_NE(geometry.note.find("binned by 2 to 21 × 18 × 21 voxels"), std::string::npos)
        << geometry.note;

    MemorySource binned(folder / "binned.nii", ShapeOf(21, 18, 21), BinnedRamp);
    CSpectrumRenderer reference;
    reference.LoadVolume(binned);
    const std::vector<Complex> expected = SpectrumOf(reference);
    const std::vector<Complex> actual = SpectrumOf(renderer);
    ASSERT_EQ(actual.size(), expected.size());
    double largest = 0.0;
    for (const Complex& value : expected) {
        largest = std::max({largest, std::abs(double{value.re}), std::abs(double{value.im})});
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_NEAR(actual[k].re, expected[k].re, 1e-6 * largest) << "element " << k;
        ASSERT_NEAR(actual[k].im, expected[k].im, 1e-6 * largest) << "element " << k;
    }

    renderer.SetMemoryBudget(100'000);
    renderer.LoadVolume(source);
    EXPECT_EQ(renderer.Geometry().binning, 3);
    EXPECT_EQ(renderer.m_nx, 14);
}

TEST(BinningTest, FullResolutionRefusesWithTheMemoryItNeeds) {
    TempDir folder;
    MemorySource source(folder / "big.nii", ShapeOf(41, 36, 41), Ramp);
    CSpectrumRenderer renderer;
    renderer.SetMemoryBudget(300'000);
    renderer.SetFullResolution(true);
    try {
        renderer.LoadVolume(source);
        FAIL() << "no error";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "\"big.nii\" needs 1 MiB of memory (a 42 × 42 × 42 cube), more than is available");
    }
    EXPECT_FALSE(renderer.HasVolume());
    EXPECT_TRUE(source.SlicesRead().empty());
}

TEST(BinningTest, AVolumeThatFitsIsNotBinned) {
    TempDir folder;
    MemorySource source(folder / "small.nii", ShapeOf(41, 36, 41), Ramp);
    CSpectrumRenderer renderer;
    renderer.LoadVolume(source);
    EXPECT_EQ(renderer.Geometry().binning, 1);
    EXPECT_TRUE(renderer.Geometry().note.empty());
    EXPECT_EQ(renderer.m_nx, 42);
}

TEST(BinningTest, NothingFitsInATinyBudget) {
    TempDir folder;
    MemorySource source(folder / "big.nii", ShapeOf(41, 36, 41), Ramp);
    CSpectrumRenderer renderer;
    renderer.SetMemoryBudget(100);
    EXPECT_THROW(renderer.LoadVolume(source), VolumeLoadError);
    EXPECT_FALSE(renderer.HasVolume());
}

} // namespace
