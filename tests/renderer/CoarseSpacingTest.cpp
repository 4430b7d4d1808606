// Voxels coarser than the pixels along some axes. The slice then steps more than one
// spectrum cell per pixel along those axes and reaches past their Nyquist limit, where
// the spectrum's periodic cells hold nothing of the volume. Two checks against
// independent truth:
//  - a smooth object sampled at coarse spacings gives the image that the same object
//    sampled at the finest spacing gives, in axis and oblique views, in both modes;
//  - a slab of three thick slices seen from the side keeps its energy inside the slab
//    (a sampler that wrapped past the band would add the slab again half an image
//    away).

#include "renderer/SpectrumRenderer.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every volume spans this many millimetres on every axis, so that all of them load
// into the same cube of 1 mm pixels.
constexpr int kSideMillimetres = 60;

// An off-centre Gaussian blob, wider along z, in millimetres from the cube's centre. Its
// spectrum at the Nyquist limit of 3 mm voxels (1/6 per mm) is below 1e-6 of its peak,
// so every spacing of the table holds all of it.
double Blob(double x, double y, double z) {
    const double dx = x - 4.0, dy = y + 3.0, dz = z - 5.0;
    return 1000.0 * std::exp(-(dx * dx / (2 * 5.0 * 5.0) + dy * dy / (2 * 5.5 * 5.5) +
                               dz * dz / (2 * 6.5 * 6.5)));
}

// The blob's voxels for `spacing`: file voxel x along an axis of E voxels lies in cube
// cell x + (N - E) / 2, at (cell - N/2) * spacing from the centre.
FloatVoxelFunction BlobVoxels(const std::array<int, 3>& extent,
                              const std::array<double, 3>& spacing) {
    return [extent, spacing](int x, int y, int z) {
        const int file[3] = {x, y, z};
        double mm[3];
        for (std::size_t a = 0; a < 3; ++a) {
            const int cell = file[a] + (kSideMillimetres - extent[a]) / 2 - kSideMillimetres / 2;
            mm[a] = cell * spacing[a];
        }
        return static_cast<float>(Blob(mm[0], mm[1], mm[2]));
    };
}

struct Turn {
    const char* name;
    float aboutY;
    float aboutX;
};

constexpr Turn kTurns[] = {{"front", 0.0f, 0.0f},          {"side", 90.0f, 0.0f},
                           {"top", 0.0f, 90.0f},           {"oblique35x-25", 35.0f, -25.0f},
                           {"oblique60x50", 60.0f, 50.0f}, {"oblique-20x70", -20.0f, 70.0f}};

// The real parts of the views of the blob sampled at `spacing`, one image per turn.
std::vector<std::vector<double>> BlobViews(const std::array<double, 3>& spacing, RenderMode mode) {
    std::array<int, 3> extent{};
    for (std::size_t a = 0; a < 3; ++a) {
        extent[a] = static_cast<int>(std::lround(kSideMillimetres / spacing[a]));
    }
    TempDir folder;
    MemorySource source(
        folder / "blob.nii",
        ShapeOf(extent[0], extent[1], extent[2], spacing[0], spacing[1], spacing[2]),
        BlobVoxels(extent, spacing));
    CSpectrumRenderer renderer;
    renderer.SetRenderMode(mode);
    renderer.OpenVolume(source);
    EXPECT_EQ(renderer.m_imageWidth, kSideMillimetres);
    std::vector<std::vector<double>> views;
    for (const Turn& turn : kTurns) {
        renderer.ResetView();
        renderer.RotateY(turn.aboutY);
        renderer.RotateX(turn.aboutX);
        renderer.RenderSlice();
        std::vector<double> image;
        for (int i = 0; i < renderer.m_imageWidth; ++i) {
            for (int j = 0; j < renderer.m_imageHeight; ++j) {
                image.push_back(SliceReal(renderer, i, j));
            }
        }
        views.push_back(std::move(image));
    }
    return views;
}

struct SpacingCase {
    const char* name;
    std::array<double, 3> spacing;
    RenderMode mode;
    // RMS of the difference from the finest sampling over that image's peak.
    double bound;
};

void PrintTo(const SpacingCase& c, std::ostream* os) {
    *os << c.name;
}

class CoarseSpacingTest : public testing::TestWithParam<SpacingCase> {};

TEST_P(CoarseSpacingTest, ViewsMatchTheSameObjectSampledAtTheFinestSpacing) {
    const SpacingCase& c = GetParam();
    const auto fine = BlobViews({1.0, 1.0, 1.0}, c.mode);
    const auto coarse = BlobViews(c.spacing, c.mode);
    ASSERT_EQ(fine.size(), coarse.size());
    for (std::size_t k = 0; k < fine.size(); ++k) {
        ASSERT_EQ(fine[k].size(), coarse[k].size());
        double peak = 0.0;
        double squares = 0.0;
        for (std::size_t p = 0; p < fine[k].size(); ++p) {
            peak = std::max(peak, fine[k][p]);
            const double difference = coarse[k][p] - fine[k][p];
            squares += difference * difference;
        }
        const double rms = std::sqrt(squares / static_cast<double>(fine[k].size())) / peak;
        std::printf("coarse spacing %-22s %-14s rms / peak %.4f %%\n", c.name, kTurns[k].name,
                    100.0 * rms);
        EXPECT_LT(rms, c.bound) << kTurns[k].name;
    }
}

constexpr double kQualityBound = 0.003;
// The fast mode's trilinear interpolation leaves ghosts in oblique views at any spacing
// (the quality mode is the one without); the bound is its own measured level with room.
constexpr double kFastBound = 0.03;

INSTANTIATE_TEST_SUITE_P(
    Spacings, CoarseSpacingTest,
    testing::Values(
        SpacingCase{"quality_1x1x1.25", {1.0, 1.0, 1.25}, RenderMode::Quality, kQualityBound},
        SpacingCase{"quality_1x1x2", {1.0, 1.0, 2.0}, RenderMode::Quality, kQualityBound},
        SpacingCase{"quality_1x1x3", {1.0, 1.0, 3.0}, RenderMode::Quality, kQualityBound},
        SpacingCase{"quality_2x1x1", {2.0, 1.0, 1.0}, RenderMode::Quality, kQualityBound},
        SpacingCase{"quality_1x2x3", {1.0, 2.0, 3.0}, RenderMode::Quality, kQualityBound},
        SpacingCase{"quality_3x1x3", {3.0, 1.0, 3.0}, RenderMode::Quality, kQualityBound},
        SpacingCase{"fast_1x1x2", {1.0, 1.0, 2.0}, RenderMode::Fast, kFastBound},
        SpacingCase{"fast_1x2x3", {1.0, 2.0, 3.0}, RenderMode::Fast, kFastBound}),
    [](const testing::TestParamInfo<SpacingCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Three slices of 8 mm under 4 mm pixels, 64 x 64 in-plane: a disc, anti-aliased at its
// rim. Seen from the side the slab is 24 mm = 6 pixels high.
constexpr int kSlabEdge = 64;
constexpr int kSlices = 3;
constexpr double kSlabSpacing[3] = {4.0, 4.0, 8.0};

float SlabVoxel(int x, int y, int) {
    const double r = std::hypot(x - 31.5, y - 31.5);
    return static_cast<float>(1000.0 * std::clamp(20.0 - r, 0.0, 1.0));
}

// What a renderer without copies shows of the slab: the exact Fourier transform of its
// voxels (each at its place in millimetres) at the slice's physical frequencies, zero
// past an axis's Nyquist limit (both limits included, as the samplers take them), and
// the exact inverse 2-D DFT; on the renderer's scale, element i * N + j for pixel (i, j).
std::vector<double> BandLimitedSlab(const Vec3& u, const Vec3& v) {
    using C = std::complex<double>;
    constexpr double kPi = 3.14159265358979323846;
    const int n = kSlabEdge;
    const double pixel = 4.0;
    const int extent[3] = {kSlabEdge, kSlabEdge, kSlices};
    std::vector<double> mm[3];
    for (int a = 0; a < 3; ++a) {
        for (int f = 0; f < extent[a]; ++f) {
            const int fromCentre = f + ((n - extent[a]) / 2) - (n / 2);
            mm[a].push_back(fromCentre * kSlabSpacing[a]);
        }
    }
    const double dir[2][3] = {{u.x, u.y, u.z}, {v.x, v.y, v.z}};
    auto signedIndex = [](int index) { return index < kSlabEdge / 2 ? index : index - kSlabEdge; };
    std::vector<C> slice(static_cast<std::size_t>(n) * n);
    std::vector<C> e[3];
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const int s = signedIndex(a), r = signedIndex(b);
            double k[3];
            bool inBand = true;
            for (int axis = 0; axis < 3; ++axis) {
                k[axis] = (s * dir[0][axis] + r * dir[1][axis]) / (n * pixel);
                inBand = inBand && std::abs(k[axis]) * kSlabSpacing[axis] <= 0.5 + 1e-6;
                e[axis].resize(mm[axis].size());
                for (std::size_t f = 0; f < mm[axis].size(); ++f) {
                    e[axis][f] = std::polar(1.0, -2 * kPi * k[axis] * mm[axis][f]);
                }
            }
            if (!inBand) {
                continue;
            }
            C total = 0.0;
            for (int z = 0; z < kSlices; ++z) {
                for (int y = 0; y < kSlabEdge; ++y) {
                    C row = 0.0;
                    for (int x = 0; x < kSlabEdge; ++x) {
                        row += static_cast<double>(SlabVoxel(x, y, z)) *
                               e[0][static_cast<std::size_t>(x)];
                    }
                    total +=
                        row * e[1][static_cast<std::size_t>(y)] * e[2][static_cast<std::size_t>(z)];
                }
            }
            slice[static_cast<std::size_t>(a) * n + b] = total;
        }
    }
    // Pixel (i, j) lies (i - n/2) u + (j - n/2) v pixels from the centre.
    const double density = kSlabSpacing[0] * kSlabSpacing[1] * kSlabSpacing[2] /
                           (pixel * pixel * pixel) / (double(n) * n * n);
    std::vector<double> image(static_cast<std::size_t>(n) * n);
    const int half = n / 2;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            C sum = 0.0;
            for (int a = 0; a < n; ++a) {
                for (int b = 0; b < n; ++b) {
                    const double phase =
                        2 * kPi * (signedIndex(a) * (i - half) + signedIndex(b) * (j - half)) / n;
                    sum += slice[static_cast<std::size_t>(a) * n + b] * std::polar(1.0, phase);
                }
            }
            image[static_cast<std::size_t>(i) * n + j] = density * sum.real();
        }
    }
    return image;
}

struct SlabCase {
    const char* name;
    RenderMode mode;
    float aboutY;
    float aboutX;
    bool slabAcrossRows; // the slab's thickness runs along the image's rows (j)
    // RMS of the difference from the band-limited image over its peak.
    double bound;
};

void PrintTo(const SlabCase& c, std::ostream* os) {
    *os << c.name;
}

class ThickSliceTest : public testing::TestWithParam<SlabCase> {};

// The band-limited image of three box-like slices rings beside them: 2.3 % of its
// energy lies outside the slab and a pixel on either side. The view must be that image:
// a copy of the slab, or rows lost to a wrapped band, would differ from it.
TEST_P(ThickSliceTest, ASideViewIsTheBandLimitedSlabWithNoCopies) {
    const SlabCase& c = GetParam();
    TempDir folder;
    MemorySource source(
        folder / "slab.nii",
        ShapeOf(kSlabEdge, kSlabEdge, kSlices, kSlabSpacing[0], kSlabSpacing[1], kSlabSpacing[2]),
        SlabVoxel);
    CSpectrumRenderer renderer;
    renderer.SetRenderMode(c.mode);
    renderer.OpenVolume(source);
    ASSERT_EQ(renderer.m_imageWidth, kSlabEdge);
    renderer.ResetView();
    renderer.RotateY(c.aboutY);
    renderer.RotateX(c.aboutX);
    renderer.RenderSlice();
    const std::vector<double> truth =
        BandLimitedSlab(UnitDirection(renderer.m_eye, renderer.m_xEnd),
                        UnitDirection(renderer.m_eye, renderer.m_yEnd));

    // Energy by position across the slab, and the slab's centre as its centroid.
    std::vector<double> profile(kSlabEdge, 0.0);
    double peak = 0.0, squares = 0.0;
    for (int i = 0; i < kSlabEdge; ++i) {
        for (int j = 0; j < kSlabEdge; ++j) {
            const double value = SliceReal(renderer, i, j);
            profile[static_cast<std::size_t>(c.slabAcrossRows ? j : i)] += value * value;
            const double expected = truth[static_cast<std::size_t>(i) * kSlabEdge + j];
            peak = std::max(peak, expected);
            squares += (value - expected) * (value - expected);
        }
    }
    const double rms = std::sqrt(squares / (kSlabEdge * kSlabEdge)) / peak;
    double total = 0.0, moment = 0.0;
    for (int k = 0; k < kSlabEdge; ++k) {
        total += profile[static_cast<std::size_t>(k)];
        moment += k * profile[static_cast<std::size_t>(k)];
    }
    const double centre = moment / total;
    // The slab's cube cells are 30 .. 32 of 64: its centre lies one slice (two pixels)
    // from the cube's, on a side that depends on the turn.
    constexpr int kCubeCentre = kSlabEdge / 2;
    EXPECT_NEAR(std::abs(centre - kCubeCentre), 2.0, 0.5);
    const double halfHeight = 0.5 * kSlices * 2.0 + 1.0;
    double outside = 0.0;
    for (int k = 0; k < kSlabEdge; ++k) {
        if (std::abs(k - centre) > halfHeight) {
            outside += profile[static_cast<std::size_t>(k)];
        }
    }
    std::printf(
        "thick slices %-14s energy outside the slab %.3f %%, rms from band-limited %.4f %%\n",
        c.name, 100.0 * outside / total, 100.0 * rms);
    EXPECT_LT(outside / total, 0.025);
    EXPECT_LT(rms, c.bound);
}

INSTANTIATE_TEST_SUITE_P(
    SideViews, ThickSliceTest,
    testing::Values(SlabCase{"fast_side", RenderMode::Fast, 90.0f, 0.0f, false, 1e-4},
                    SlabCase{"fast_top", RenderMode::Fast, 0.0f, 90.0f, true, 1e-4},
                    SlabCase{"quality_side", RenderMode::Quality, 90.0f, 0.0f, false, 0.003},
                    SlabCase{"quality_top", RenderMode::Quality, 0.0f, 90.0f, true, 0.003}),
    [](const testing::TestParamInfo<SlabCase>& param) { return std::string(param.param.name); });

} // namespace
