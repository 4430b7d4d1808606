// The quality mode against what a perfect Fourier renderer shows (the exact DFT of the
// voxels on the slice, transformed back exactly), and its invariants.

#include "renderer/QualityKernel.h"
#include "renderer/QualitySpectrum.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeMemory.h"
#include "renderer/VolumeLoadError.h"
#include "tests/renderer/ExactProjection.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <complex>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

namespace {

// Both angles are in degrees and are applied about Y first, then about X; the order matters
// because the two turns do not commute.
struct View {
    const char* name;
    float aboutY;
    float aboutX;
};

// Other code depends on positions in this table: the first entry is the reference for the image
// sums, and entries 3 and 5 are picked as oblique views. Test cases also keep pointers into it, so
// it has to live as long as the program.
constexpr View kViews[] = {
    {"default", 0.0f, 0.0f},  {"y30", 30.0f, 0.0f},       {"y30x20", 30.0f, 20.0f},
    {"y45x35", 45.0f, 35.0f}, {"x-60y10", 10.0f, -60.0f}, {"y73x-41", 73.0f, -41.0f},
};

// Turns add to the current frame, so the reset makes the result depend on the view alone and not
// on what was shown before.
void Apply(CSpectrumRenderer& renderer, const View& view) {
    renderer.ResetView();
    renderer.RotateY(view.aboutY);
    renderer.RotateX(view.aboutX);
}

// Stores column i as a run of w values, the same layout as ObjectMask, so that Compare can walk
// both with one index. It relies on the image being square.
std::vector<double> RenderedImage(const CSpectrumRenderer& renderer) {
    const int w = renderer.m_imageWidth;
    std::vector<double> image(static_cast<std::size_t>(w) * w);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < w; ++j)
            image[static_cast<std::size_t>(i) * w + j] = SliceReal(renderer, i, j);
    return image;
}

// Pixels within two pixels of a non-zero voxel's projection, modulo the image.
std::vector<bool> ObjectMask(const VoxelVolume& volume, const Vec3& u, const Vec3& v, int width) {
    std::vector<bool> inside(static_cast<std::size_t>(width) * width, false);
    const int centre = width / 2;
    // Offsets are measured from the cube's centre, which projects to pixel (width / 2, width / 2)
    // in every view.
    for (int z = 0; z < volume.dimZ; ++z)
        for (int y = 0; y < volume.dimY; ++y)
            for (int x = 0; x < volume.dimX; ++x) {
                // Empty voxels add nothing to the image; marking them would widen the mask and let
                // stray error count as inside.
                if (volume.At(x, y, z) == 0.0)
                    continue;
                const double ox = volume.OffsetX(x), oy = volume.OffsetY(y), oz = volume.OffsetZ(z);
                const double pi = centre + ox * u.x + oy * u.y + oz * u.z;
                const double pj = centre + ox * v.x + oy * v.y + oz * v.z;
                for (int di = -2; di <= 2; ++di)
                    for (int dj = -2; dj <= 2; ++dj) {
                        // The projection is rounded to a pixel first and then widened by two each
                        // way, a 5 x 5 square per voxel.
                        const int i = static_cast<int>(std::lround(pi)) + di;
                        const int j = static_cast<int>(std::lround(pj)) + dj;
                        // The remainder of a negative number is negative in C++, so the width is
                        // added and the remainder taken again: with width 16, -1 becomes 15.
                        const int wi = ((i % width) + width) % width;
                        const int wj = ((j % width) + width) % width;
                        inside[static_cast<std::size_t>(wi) * width + wj] = true;
                    }
            }
    return inside;
}

struct Accuracy {
    double insideRms = 0.0;     // RMS error inside / RMS of the exact image inside
    double outsideEnergy = 0.0; // error energy outside / energy of the exact image
};

// The exact image must not be zero everywhere inside the mask, since its energy there is a
// divisor. All three vectors share one layout and length.
Accuracy Compare(const std::vector<double>& image, const std::vector<double>& exact,
                 const std::vector<bool>& inside) {
    double errorIn = 0.0, exactIn = 0.0, errorOut = 0.0, energy = 0.0;
    for (std::size_t p = 0; p < image.size(); ++p) {
        const double error = image[p] - exact[p];
        energy += exact[p] * exact[p];
        if (inside[p]) {
            errorIn += error * error;
            exactIn += exact[p] * exact[p];
        } else {
            errorOut += error * error;
        }
    }
    // The first figure is a ratio of amplitudes, the second a ratio of energies without the root:
    // 0.0005 of the energy corresponds to about 2.2 % in amplitude.
    return Accuracy{std::sqrt(errorIn / exactIn), errorOut / energy};
}

// Rounding to whole numbers ends the blob where it drops below 0.5, about 4.17 times the radius
// from its centre; for radius 2.5 that is some 10.4 voxels. Past that the voxels are exactly zero
// and drop out of the mask. The captures are by value because the function outlives this call.
VoxelFunction Blob(double cx, double cy, double cz, double radius) {
    return [=](int x, int y, int z) {
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
        return static_cast<std::int16_t>(
            std::lround(3000.0 * std::exp(-r2 / (2 * radius * radius))));
    };
}

// The extents passed here must be those of the volume, as they set the index steps. The table has
// 32 x 32 x 32 = 32768 values, so the volume may not hold more voxels than that; 32 x 32 x 3, for
// example, uses the first 3072.
VoxelFunction Random(unsigned seed, int dimX, int dimY) {
    auto values = std::make_shared<std::vector<std::int16_t>>();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 2000);
    for (int i = 0; i < 32 * 32 * 32; ++i)
        values->push_back(static_cast<std::int16_t>(value(random)));
    return [=](int x, int y, int z) {
        return (*values)[(static_cast<std::size_t>(z) * dimY + y) * dimX + x];
    };
}

VoxelFunction OneVoxel(int px, int py, int pz) {
    return [=](int x, int y, int z) {
        return static_cast<std::int16_t>(x == px && y == py && z == pz ? 1000 : 0);
    };
}

struct VolumeCase {
    const char* name;
    int dimX, dimY, dimZ;
    // Called when a test runs, so the voxel tables are not built just by listing the cases.
    std::function<VoxelFunction()> make;
    bool wide;
};

// Cases point at these entries rather than copying them, so the array has to outlive the
// registered tests.
const VolumeCase kVolumes[] = {
    {"blob16", 16, 16, 16, [] { return Blob(7.5, 8.0, 7.0, 2.5); }, false},
    {"oddExtents13x11x9", 13, 11, 9, [] { return Random(1, 13, 11); }, false},
    {"offCentre20", 20, 20, 20, [] { return Blob(4.0, 15.0, 6.0, 2.0); }, false},
    {"oneVoxel16", 16, 16, 16, [] { return OneVoxel(10, 5, 7); }, false},
    {"blob32Wide", 32, 32, 32, [] { return Blob(18.0, 13.0, 16.5, 4.0); }, true},
    {"oddExtents27x5x19Wide", 27, 5, 19, [] { return Blob(13.0, 2.0, 9.0, 3.0); }, true},
};

// Noise in every voxel up to the cube's faces: all frequencies at full strength, and
// voxels half a cube from the centre, where the copies one padded edge away are least
// attenuated. The worst case for four taps on a 1.25-fold padding.
const VolumeCase kFullBandVolumes[] = {
    {"randomFilling16", 16, 16, 16, [] { return Random(2, 16, 16); }, false},
    {"randomFilling16Wide", 16, 16, 16, [] { return Random(3, 16, 16); }, true},
    {"flat32x32x3Wide", 32, 32, 3, [] { return Random(4, 32, 32); }, true},
};

struct AccuracyCase {
    const VolumeCase* volume;
    const View* view;
    // Limit on the inside RMS error as a fraction: 0.003 for the ordinary volumes, 0.025 for those
    // filled with noise.
    double insideBound;
};

void PrintTo(const AccuracyCase& c, std::ostream* os) {
    *os << c.volume->name << "/" << c.view->name;
}

std::vector<AccuracyCase> AccuracyCases(const VolumeCase* begin, const VolumeCase* end,
                                        double insideBound) {
    // The views are taken by reference so that &view is the address of the kViews entry; the
    // address of a loop copy would dangle once the loop ends. Six volumes by six views make 36
    // cases.
    std::vector<AccuracyCase> cases;
    for (const VolumeCase* volume = begin; volume != end; ++volume)
        for (const View& view : kViews)
            cases.push_back({volume, &view, insideBound});
    return cases;
}

// A renderer in quality mode holding `volume`, showing `view`.
struct QualityRendering {
    // Declared before the renderer so that it is destroyed after it, and the volume's file stays
    // in place for as long as the renderer exists.
    TempDir dir;
    CSpectrumRenderer renderer;

    QualityRendering(const VoxelVolume& volume, bool wide, const View& view, int threads = 0) {
        const auto path =
            WriteVolume(dir / "volume.dat", volume.dimX, volume.dimY, volume.dimZ, volume.voxel);
        renderer.SetThreadCount(threads);
        // Mode and field are set before the load, so the volume is read once, straight into the
        // form that quality mode needs.
        renderer.SetRenderMode(RenderMode::Quality);
        renderer.SetWideField(wide);
        renderer.LoadVolume(path);
        Apply(renderer, view);
        // Apply only turns the frame; the slice and the image follow it when this renders.
        renderer.RenderSlice();
    }
    // Read from the renderer's own frame, so the expected positions follow whatever view is in
    // force.
    Vec3 U() const { return UnitDirection(renderer.m_eye, renderer.m_xEnd); }
    Vec3 V() const { return UnitDirection(renderer.m_eye, renderer.m_yEnd); }
};

class QualityAccuracyTest : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(QualityAccuracyTest, MatchesTheExactFourierRenderer) {
    // The reference is built from the renderer's own directions, so the comparison measures how
    // the slice is sampled and transformed; a wrongly turned frame would not show up here.
    const AccuracyCase& c = GetParam();
    const VoxelVolume volume(c.volume->dimX, c.volume->dimY, c.volume->dimZ, c.volume->make());
    const QualityRendering rendering(volume, c.volume->wide, *c.view);
    const CSpectrumRenderer& renderer = rendering.renderer;

    const int width = renderer.m_imageWidth;
    // The plain image is as wide as the padded cube; the wide one is larger and shows more
    // surroundings at the same scale.
    ASSERT_EQ(width, c.volume->wide ? CSpectrumRenderer::ImageEdge(volume.n, true) : volume.n);
    const std::vector<double> exact = ExactProjection(volume, rendering.U(), rendering.V(), width);
    const Accuracy accuracy = Compare(RenderedImage(renderer), exact,
                                      ObjectMask(volume, rendering.U(), rendering.V(), width));
    // Printed even when the test passes, so that a loss of accuracy can be seen before it reaches
    // a bound.
    std::printf("accuracy %-22s %-9s rms inside %.4f %%  energy outside %.5f %%\n", c.volume->name,
                c.view->name, 100 * accuracy.insideRms, 100 * accuracy.outsideEnergy);
    EXPECT_LT(accuracy.insideRms, c.insideBound);
    EXPECT_LT(accuracy.outsideEnergy, 0.0005);
}

INSTANTIATE_TEST_SUITE_P(VolumesByViews, QualityAccuracyTest,
                         ::testing::ValuesIn(AccuracyCases(std::begin(kVolumes), std::end(kVolumes),
                                                           0.003)));
// Measured up to 2.1 % inside: the bound records the method's limit for such volumes.
INSTANTIATE_TEST_SUITE_P(FullBandByViews, QualityAccuracyTest,
                         ::testing::ValuesIn(AccuracyCases(std::begin(kFullBandVolumes),
                                                           std::end(kFullBandVolumes), 0.025)));

// A single voxel lands where the geometry puts it: pixel (W/2, W/2) plus its offset
// from the centre voxel projected on u and v.
struct VoxelCase {
    int x, y, z;
    const View* view;
    bool wide;
};

void PrintTo(const VoxelCase& c, std::ostream* os) {
    *os << c.x << "," << c.y << "," << c.z << "/" << c.view->name << (c.wide ? "/wide" : "");
}

std::vector<VoxelCase> VoxelCases() {
    // The first position is the centre voxel, which must stay put in every view. The last has
    // offsets (-7, 6, 6), a distance of 11 from the centre against a half edge of 8, so it can
    // leave the narrow image in a turned view and wrap round.
    const int positions[][3] = {{8, 8, 8}, {3, 12, 6}, {13, 2, 11}, {1, 14, 14}};
    std::vector<VoxelCase> cases;
    for (const auto& p : positions)
        for (const View& view : kViews)
            for (const bool wide : {false, true})
                cases.push_back({p[0], p[1], p[2], &view, wide});
    return cases;
}

class QualitySingleVoxelTest : public ::testing::TestWithParam<VoxelCase> {};

TEST_P(QualitySingleVoxelTest, PeakAndCentroidLieWhereTheGeometrySays) {
    const VoxelCase& c = GetParam();
    const VoxelVolume volume(16, 16, 16, OneVoxel(c.x, c.y, c.z));
    const QualityRendering rendering(volume, c.wide, *c.view);
    const CSpectrumRenderer& renderer = rendering.renderer;
    const Vec3 u = rendering.U();
    const Vec3 v = rendering.V();
    const int width = renderer.m_imageWidth;
    const double ox = volume.OffsetX(c.x), oy = volume.OffsetY(c.y), oz = volume.OffsetZ(c.z);
    const int centre = width / 2;
    // In the default view u follows x and v follows y, so voxel (3, 12, 6), with offsets -5 and 4,
    // is expected at (3, 12) in an image 16 wide and at (7, 16) in one 24 wide.
    const double expectedI = centre + ox * u.x + oy * u.y + oz * u.z;
    const double expectedJ = centre + ox * v.x + oy * v.y + oz * v.z;

    // The image is periodic: a voxel that projects beyond it wraps in.
    auto periodicDistance = [width](double a, double b) {
        // The shorter way round the edge counts: with width 16, positions 15 and 0.2 are 14.8
        // apart directly but only 1.2 across the edge.
        const double d = std::fmod(std::abs(a - b), width);
        return std::min(d, width - d);
    };
    // Starts from pixel (0, 0) and moves only to strictly brighter pixels, so the first of equal
    // maxima is kept.
    int peakI = 0, peakJ = 0;
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < width; ++j)
            if (SliceReal(renderer, i, j) > SliceReal(renderer, peakI, peakJ)) {
                peakI = i;
                peakJ = j;
            }
    EXPECT_LE(periodicDistance(peakI, expectedI), 1.0);
    EXPECT_LE(periodicDistance(peakJ, expectedJ), 1.0);

    // The centroid of the positive values within three pixels of the expected place.
    double sum = 0.0, sumI = 0.0, sumJ = 0.0;
    // From the rounded-down position, -3 to +4 covers every pixel within 3 of the expected place,
    // whatever its fraction.
    const int baseI = static_cast<int>(std::floor(expectedI));
    const int baseJ = static_cast<int>(std::floor(expectedJ));
    for (int i = baseI - 3; i <= baseI + 4; ++i)
        for (int j = baseJ - 3; j <= baseJ + 4; ++j) {
            // The square is cut to a disc so that the window is symmetric about the expected
            // point; a lopsided one would bias the centroid.
            if (std::hypot(i - expectedI, j - expectedJ) > 3.0)
                continue;
            // Wrapped indices are used only for reading. The sums weight the unwrapped i and j, so
            // a peak that straddles the edge still has its centroid near the expected place and
            // not in the middle of the image.
            const int wi = ((i % width) + width) % width;
            const int wj = ((j % width) + width) % width;
            // Negative ripples are dropped, as negative weights could push the centroid outside
            // the window.
            const double value = std::max(0.0, static_cast<double>(SliceReal(renderer, wi, wj)));
            sum += value;
            sumI += value * i;
            sumJ += value * j;
        }
    EXPECT_NEAR(sumI / sum, expectedI, 0.25);
    EXPECT_NEAR(sumJ / sum, expectedJ, 0.25);
}

INSTANTIATE_TEST_SUITE_P(PositionsByViews, QualitySingleVoxelTest,
                         ::testing::ValuesIn(VoxelCases()));

// The image's sum is its zero frequency, the one sample every view shares: the same in
// every view, and the volume's sum / n within the kernel's accuracy.
TEST(QualityModeTest, ImageSumIsTheVolumeSumOverNInEveryView) {
    const VoxelVolume volume(13, 11, 9, Random(7, 13, 11));
    // The divisor is the padded cube's edge, not an extent of the file.
    const double expected = volume.Sum() / volume.n;
    for (const bool wide : {false, true}) {
        double first = 0.0;
        for (const View& view : kViews) {
            const QualityRendering rendering(volume, wide, view);
            const CSpectrumRenderer& renderer = rendering.renderer;
            double sum = 0.0;
            for (int i = 0; i < renderer.m_imageWidth; ++i)
                for (int j = 0; j < renderer.m_imageHeight; ++j)
                    sum += SliceReal(renderer, i, j);
            // There are two limits: 1e-3 against the true sum allows for the kernel's error, while
            // 1e-5 between views is far tighter, because every view reads the same zero-frequency
            // sample and so shares that error.
            EXPECT_NEAR(sum, expected, 1e-3 * expected) << view.name << (wide ? " wide" : "");
            // Compares addresses to recognise the first entry, whose sum becomes the reference for
            // the later views.
            if (&view == kViews) {
                first = sum;
            }
            EXPECT_NEAR(sum, first, 1e-5 * expected) << view.name << (wide ? " wide" : "");
        }
    }
}

// Equality to the last bit requires that the way work is split between threads never changes the
// order in which values are added up.
TEST(QualityModeTest, ImagesAreBitIdenticalAtEveryThreadCount) {
    const VoxelVolume volume(20, 17, 23, Random(8, 20, 17));
    for (const bool wide : {false, true}) {
        // The single-threaded rendering is the reference, in an oblique view where samples fall
        // between grid points.
        const QualityRendering one(volume, wide, kViews[3], 1);
        for (const int threads : {2, 3, 8}) {
            const QualityRendering many(volume, wide, kViews[3], threads);
            // A fatal check, since the byte comparison that follows would run past the shorter
            // slice if the sizes differed.
            ASSERT_EQ(many.renderer.m_slice.size(), one.renderer.m_slice.size());
            EXPECT_EQ(std::memcmp(many.renderer.m_slice.get(), one.renderer.m_slice.get(),
                                  one.renderer.m_slice.size() * sizeof(Complex)),
                      0)
                << threads << " threads" << (wide ? " wide" : "");
            EXPECT_EQ(std::memcmp(many.renderer.m_image.get(), one.renderer.m_image.get(),
                                  one.renderer.m_image.size()),
                      0);
        }
    }
}

TEST(QualityModeTest, DefaultViewAgreesWithTheFastModeAndKeepsFrameAndExposure) {
    TempDir dir;
    const VoxelVolume volume(30, 25, 19, Blob(14.0, 12.0, 9.0, 4.0));
    const auto path =
        WriteVolume(dir / "volume.dat", volume.dimX, volume.dimY, volume.dimZ, volume.voxel);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(path);
    const std::vector<double> fast = RenderedImage(renderer);
    const std::vector<std::uint8_t> fastImage = ImageBytes(renderer);
    const std::int32_t exposure = g_exposureShift;
    // An exponent of 0 would be chosen again at the next render, so keeping it across the switch
    // could not be tested.
    ASSERT_NE(exposure, 0);

    renderer.SetRenderMode(RenderMode::Quality);
    EXPECT_EQ(renderer.CurrentRenderMode(), RenderMode::Quality);
    EXPECT_EQ(g_exposureShift, exposure);
    // Compared exactly: the switch must leave the frame as it is, not rebuild it by a route that
    // rounds.
    EXPECT_EQ(renderer.m_xEnd.x, -1.1f);
    const std::vector<double> quality = RenderedImage(renderer);
    double error = 0.0, energy = 0.0;
    for (std::size_t p = 0; p < fast.size(); ++p) {
        error += (quality[p] - fast[p]) * (quality[p] - fast[p]);
        energy += fast[p] * fast[p];
    }
    // The RMS difference over the whole image must stay below 0.3 % of the fast image's RMS value.
    EXPECT_LT(std::sqrt(error / energy), 0.003);

    // Back to the fast mode: today's image, bit for bit.
    renderer.SetRenderMode(RenderMode::Fast);
    EXPECT_EQ(renderer.CurrentRenderMode(), RenderMode::Fast);
    // Equal bytes also show that the exposure and the frame came through both switches unchanged.
    EXPECT_TRUE(std::equal(fastImage.begin(), fastImage.end(), renderer.m_image.get()));
}

TEST(QualityModeTest, SwitchingKeepsATurnedFrame) {
    TempDir dir;
    const VoxelVolume volume(16, 16, 16, Blob(8.0, 6.0, 9.0, 3.0));
    const auto path =
        WriteVolume(dir / "volume.dat", volume.dimX, volume.dimY, volume.dimZ, volume.voxel);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(path);
    renderer.Turn(30.0f, 20.0f);
    // Copies taken before the switch. Checking one component of each is enough to notice a reset
    // or a second turn, as the turn about both axes moves them off their defaults.
    const Vec3 eye = renderer.m_eye, x = renderer.m_xEnd, y = renderer.m_yEnd;
    renderer.SetRenderMode(RenderMode::Quality);
    EXPECT_EQ(renderer.m_eye.x, eye.x);
    EXPECT_EQ(renderer.m_xEnd.y, x.y);
    EXPECT_EQ(renderer.m_yEnd.z, y.z);
    ASSERT_TRUE(renderer.HasVolume());
    const QualityRendering fresh(volume, false, View{"", 30.0f, 20.0f});
    // The same frame as a fresh quality load turned the same way (one turn, not two).
    CSpectrumRenderer& reference = const_cast<CSpectrumRenderer&>(fresh.renderer);
    reference.ResetView();
    reference.Turn(30.0f, 20.0f);
    EXPECT_EQ(std::memcmp(reference.m_slice.get(), renderer.m_slice.get(),
                          renderer.m_slice.size() * sizeof(Complex)),
              0);
}

TEST(QualityModeTest, ModeAndFieldChosenBeforeALoadApplyToIt) {
    TempDir dir;
    const auto path = WriteVolume(dir / "v.dat", 8, 8, 8, Blob(4.0, 4.0, 4.0, 2.0));
    CSpectrumRenderer renderer;
    renderer.SetRenderMode(RenderMode::Quality);
    renderer.SetWideField(true);
    // Choosing a mode or a field with nothing loaded just records the choice; it must not fail or
    // look for a file.
    EXPECT_FALSE(renderer.HasVolume());
    renderer.OpenVolume(path);
    ASSERT_TRUE(renderer.HasVolume());
    // The cube of 8 widened by half gives 12.
    EXPECT_EQ(renderer.m_imageWidth, 12);
    EXPECT_EQ(renderer.m_imageHeight, 12);
    // m_spectrum is the fast mode's spectrum. A volume opened directly in quality mode has no use
    // for it, so it must not be built.
    EXPECT_FALSE(renderer.m_spectrum);
    // Changing the field resizes the image at once and keeps the loaded volume.
    renderer.SetWideField(false);
    EXPECT_EQ(renderer.m_imageWidth, 8);
    EXPECT_TRUE(renderer.HasVolume());
}

TEST(QualityModeTest, ASwitchWhoseFileHasGoneFailsAndLeavesNoVolume) {
    TempDir dir;
    const auto path = WriteVolume(dir / "v.dat", 8, 8, 8, Blob(4.0, 4.0, 4.0, 2.0));
    CSpectrumRenderer renderer;
    renderer.OpenVolume(path);
    std::filesystem::remove(path);
    // Only the fast spectrum exists so far, so the switch has to read the file again, and its
    // absence surfaces as a load error.
    EXPECT_THROW(renderer.SetRenderMode(RenderMode::Quality), VolumeLoadError);
    EXPECT_FALSE(renderer.HasVolume());
    // The requested mode stays in force even though the switch threw, so a later load would use
    // it.
    EXPECT_EQ(renderer.CurrentRenderMode(), RenderMode::Quality);
    // Rendering with no volume has to return quietly; an exception here would fail the test.
    renderer.RenderSlice();
}

// With memory to spare, the first mode's spectrum stays beside the second: switching
// back reads nothing (the file is gone by then) and gives the same images bit for bit,
// also after a change of field in between.
TEST(QualityModeTest, SwitchingBackWithMemoryToSpareReadsNothing) {
    TempDir dir;
    const auto path = WriteVolume(dir / "v.dat", 16, 12, 10, Blob(8.0, 6.0, 5.0, 3.0));
    CSpectrumRenderer renderer;
    renderer.OpenVolume(path);
    renderer.Turn(25.0f, -10.0f);
    // Both images are copied out now, because each later render overwrites the renderer's own.
    const std::vector<std::uint8_t> fast = ImageBytes(renderer);
    renderer.SetRenderMode(RenderMode::Quality);
    const std::vector<std::uint8_t> quality = ImageBytes(renderer);
    EXPECT_TRUE(renderer.m_spectrum);
    // From here on an attempt to read the volume would throw, so every switch below has to work
    // from what is held in memory.
    std::filesystem::remove(path);

    renderer.SetRenderMode(RenderMode::Fast);
    ASSERT_TRUE(renderer.HasVolume());
    EXPECT_TRUE(std::equal(fast.begin(), fast.end(), renderer.m_image.get()));
    // Widening and narrowing while in fast mode must leave the quality spectrum usable, and must
    // bring its image back to the original size for the comparison below.
    renderer.SetWideField(true);
    renderer.SetWideField(false);
    renderer.SetRenderMode(RenderMode::Quality);
    ASSERT_TRUE(renderer.HasVolume());
    EXPECT_TRUE(std::equal(quality.begin(), quality.end(), renderer.m_image.get()));
    // The path remains that of the opened volume, although no file is there any more.
    EXPECT_EQ(renderer.VolumePath(), path);
}

// Without room for both, the old spectrum goes before the new one is made, and opening
// another volume drops both: a switch then reads the new volume's file.
TEST(QualityModeTest, TightMemoryOrANewVolumeLeavesOneSpectrum) {
    TempDir dir;
    const auto first = WriteVolume(dir / "a.dat", 16, 16, 16, Blob(8.0, 8.0, 8.0, 3.0));
    CSpectrumRenderer tight;
    // Room for twice the memory of one 16-cube volume, which is enough to switch modes but not to
    // hold both spectra. It is set before the volume is opened so that it governs both steps.
    tight.SetMemoryBudget(VolumeMemoryBytes(16) * 2);
    tight.OpenVolume(first);
    tight.SetRenderMode(RenderMode::Quality);
    EXPECT_FALSE(tight.m_spectrum);
    ASSERT_TRUE(tight.HasVolume());

    CSpectrumRenderer renderer;
    renderer.OpenVolume(first);
    renderer.SetRenderMode(RenderMode::Quality);
    EXPECT_TRUE(renderer.m_spectrum);
    const auto second = WriteVolume(dir / "b.dat", 16, 16, 16, Blob(5.0, 9.0, 7.0, 2.0));
    renderer.OpenVolume(second);
    // This open happens in quality mode, so a fast spectrum still present here could only belong
    // to the first volume.
    EXPECT_FALSE(renderer.m_spectrum);
    // Has to read b.dat. Had the old spectrum been kept, the slice would show a.dat's blob, which
    // has a different centre and width, and would differ from the fresh renderer's.
    renderer.SetRenderMode(RenderMode::Fast);
    CSpectrumRenderer fresh;
    fresh.OpenVolume(second);
    EXPECT_EQ(std::memcmp(fresh.m_slice.get(), renderer.m_slice.get(),
                          renderer.m_slice.size() * sizeof(Complex)),
              0);
}

// The wide edge is one and a half times the cube's, raised to the next even number: 6 gives 9,
// then 10, and 1 gives 1.5, then 2. An even edge keeps a centre pixel at exactly half the width.
TEST(QualityModeTest, WideFieldEdges) {
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(512, true), 768);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(256, true), 384);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(64, true), 96);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(16, true), 24);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(6, true), 10);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(300, true), 450);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(1, true), 2);
    EXPECT_EQ(CSpectrumRenderer::ImageEdge(64, false), 64);
}

// Rendering the same view twice gives the same image (every pixel is formed anew).
TEST(QualityModeTest, WideFieldImagesDoNotDependOnThePreviousOne) {
    TempDir dir;
    const auto path = WriteVolume(dir / "v.dat", 32, 20, 10, Random(5, 32, 20));
    for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
        CSpectrumRenderer renderer;
        renderer.SetRenderMode(mode);
        renderer.SetWideField(true);
        renderer.OpenVolume(path);
        renderer.Turn(33.0f, -12.0f);
        const std::vector<double> first = RenderedImage(renderer);
        // Renders other views in between, so that anything left over in the wide slice would show
        // up in the last image.
        renderer.Turn(-40.0f, 25.0f);
        renderer.Turn(40.0f, -25.0f);
        // Turning back does not restore the frame exactly because of rounding. The reset does, so
        // the last turn gives the same frame as the first and the images can be compared for exact
        // equality.
        renderer.ResetView();
        renderer.Turn(33.0f, -12.0f);
        EXPECT_EQ(RenderedImage(renderer), first);
    }
}

TEST(QualityModeTest, WideFastFieldKeepsTheScaleAndTheCentre) {
    TempDir dir;
    const VoxelVolume volume(16, 16, 16, OneVoxel(8, 8, 8));
    const auto path = WriteVolume(dir / "v.dat", 16, 16, 16, volume.voxel);
    CSpectrumRenderer renderer;
    renderer.SetWideField(true);
    renderer.OpenVolume(path);
    ASSERT_EQ(renderer.m_imageWidth, 24);
    double sum = 0.0;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            sum += SliceReal(renderer, i, j);
    // The sum is 1000 / 16 = 62.5, held to 0.0625. Dividing by the wide edge, 24, would give about
    // 41.7, so this pins the scale to the cube and not to the image.
    EXPECT_NEAR(sum, volume.Sum() / 16, 1e-3 * volume.Sum() / 16);
    // The centre voxel, viewed along z, is the brightest pixel, the centre one.
    const float centre = SliceReal(renderer, 12, 12);
    // At least half of the voxel's 62.5 must fall in the centre pixel; interpolation spreads the
    // rest.
    EXPECT_GT(centre, 0.5f * 1000.0f / 16);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            if (i != 12 || j != 12) {
                EXPECT_LT(SliceReal(renderer, i, j), centre);
            }
}

// The half spectrum read through its mirror equals the full spectrum of the divided,
// padded volume (a direct DFT here), and the half slice equals a sampler of that full
// spectrum with the same kernel.
TEST(QualitySpectrumTest, HalfSpectrumMirrorMatchesAFullSpectrumSampler) {
    const VoxelVolume volume(13, 16, 11, Random(9, 13, 16));
    const int n = volume.n;
    // Edge of the padded frequency grid on which the spectrum is held; n remains the edge of the
    // voxel cube.
    const int m = QualityEdge(n);
    WorkerPool pool;
    // Several threads, so that the parts of the work each one does must also join up correctly.
    pool.SetThreadCount(3);
    QualitySpectrum spectrum;
    // Counts slices across calls of the loader below, which asks for a few at a time and relies on
    // getting them in ascending z.
    int nextZ = 0;
    spectrum.Load(
        n, {volume.dimX, volume.dimY, volume.dimZ},
        [&](float* slices, int count) {
            // Slices are handed over at the file's own extents with x fastest and no padding;
            // centring them in the grid is left to Load.
            for (int c = 0; c < count; ++c, ++nextZ)
                for (int y = 0; y < volume.dimY; ++y)
                    for (int x = 0; x < volume.dimX; ++x)
                        *slices++ = static_cast<float>(volume.At(x, y, nextZ));
        },
        pool);
    ASSERT_EQ(spectrum.Edge(), m);

    using C = std::complex<double>;
    // The full spectrum: sum over voxels of f / (n^3 prod of kernel transforms) times
    // exp(-2 pi i kappa . offset / m), as three separable passes.
    const auto mm = static_cast<std::size_t>(m);
    // Holds all m * m * m frequencies in double precision, with neither symmetry nor a fast
    // transform used, so it shares no shortcut with the code under test.
    std::vector<C> full(mm * mm * mm, 0.0);
    auto index = [mm](int x, int y, int z) {
        return (static_cast<std::size_t>(z) * mm + static_cast<std::size_t>(y)) * mm +
               static_cast<std::size_t>(x);
    };
    // Each axis's factors 1 / kernel transform * exp(-2 pi i kappa offset / m), made
    // once per (kappa, voxel) rather than in the innermost sums.
    const double pi = 3.14159265358979323846;
    // Dividing by the kernel's transform cancels in advance the fading towards the edges that
    // interpolation with the kernel causes. Since offsets count from the centre, a voxel there
    // gets phase 0 at every frequency.
    auto factors = [m, pi](int extent, auto offset) {
        std::vector<C> table(static_cast<std::size_t>(m) * static_cast<std::size_t>(extent));
        for (int k = 0; k < m; ++k)
            for (int p = 0; p < extent; ++p)
                table[static_cast<std::size_t>(k) * extent + p] =
                    std::polar(1.0, -2 * pi * k * offset(p) / m) /
                    QualityKernelTransform(offset(p), m);
        return table;
    };
    const std::vector<C> factorX = factors(volume.dimX, [&](int x) { return volume.OffsetX(x); });
    const std::vector<C> factorY = factors(volume.dimY, [&](int y) { return volume.OffsetY(y); });
    const std::vector<C> factorZ = factors(volume.dimZ, [&](int z) { return volume.OffsetZ(z); });
    // First pass: x is replaced by its frequency while y and z are still voxels. Summing one axis
    // at a time costs a single extent per output value, where a direct sum would visit every voxel
    // for every frequency.
    std::vector<C> alongX(static_cast<std::size_t>(volume.dimY * volume.dimZ) * mm, 0.0);
    for (int z = 0; z < volume.dimZ; ++z)
        for (int y = 0; y < volume.dimY; ++y)
            for (int kx = 0; kx < m; ++kx) {
                C sum = 0.0;
                for (int x = 0; x < volume.dimX; ++x)
                    sum += volume.At(x, y, z) *
                           factorX[static_cast<std::size_t>(kx) * volume.dimX + x];
                alongX[(static_cast<std::size_t>(z) * volume.dimY + y) * mm + kx] = sum;
            }
    // Second pass: y becomes a frequency too, leaving one block of m by m values for each voxel
    // slice.
    std::vector<C> alongY(static_cast<std::size_t>(volume.dimZ) * mm * mm, 0.0);
    for (int z = 0; z < volume.dimZ; ++z)
        for (int ky = 0; ky < m; ++ky)
            for (int kx = 0; kx < m; ++kx) {
                C sum = 0.0;
                for (int y = 0; y < volume.dimY; ++y)
                    sum += alongX[(static_cast<std::size_t>(z) * volume.dimY + y) * mm + kx] *
                           factorY[static_cast<std::size_t>(ky) * volume.dimY + y];
                alongY[(static_cast<std::size_t>(z) * mm + ky) * mm + kx] = sum;
            }
    // The scale uses the cube's n, not the grid's m, so padding the grid does not change the
    // brightness.
    const double cells = static_cast<double>(n) * n * n;
    // The largest magnitude turns the limits below into relative ones.
    double largest = 0.0;
    for (int kz = 0; kz < m; ++kz)
        for (int ky = 0; ky < m; ++ky)
            for (int kx = 0; kx < m; ++kx) {
                C sum = 0.0;
                for (int z = 0; z < volume.dimZ; ++z)
                    sum += alongY[(static_cast<std::size_t>(z) * mm + ky) * mm + kx] *
                           factorZ[static_cast<std::size_t>(kz) * volume.dimZ + z];
                full[index(kx, ky, kz)] = sum / cells;
                largest = std::max(largest, std::abs(sum / cells));
            }

    double worst = 0.0;
    // The ranges go past the grid on purpose: kz covers three whole periods, and kx runs a few
    // cells beyond the half on both sides. Negative kx is reached through the mirror, where a real
    // volume has the conjugate value at the opposite frequency, so wrapping and mirroring are
    // tested together.
    for (int kz = -m; kz < 2 * m; kz += 1)
        for (int ky = 0; ky < m; ++ky)
            for (int kx = -m / 2 - 3; kx < m / 2 + 4; ++kx) {
                const Complex held = spectrum.At(kx, ky, kz);
                // The full grid has no mirror, so indices are just wrapped: with m = 20, kx = -13
                // reads cell 7.
                const C expected = full[index((kx % m + m) % m, ky, (kz % m + m) % m)];
                worst = std::max(worst, std::abs(C(held.re, held.im) - expected));
            }
    EXPECT_LT(worst, 1e-5 * largest);

    // Rows run along i and are `stride` values apart; only the first width / 2 = 8 values of each
    // row are compared.
    const int width = 16;
    const std::size_t stride = 16;
    std::vector<Complex> half(width * stride);
    const View& view = kViews[5];
    // Needs no volume: it serves only to turn a frame, so the directions come from the same code
    // as in real use.
    CSpectrumRenderer frame;
    Apply(frame, view);
    const Vec3 u = UnitDirection(frame.m_eye, frame.m_xEnd);
    const Vec3 v = UnitDirection(frame.m_eye, frame.m_yEnd);
    spectrum.SampleHalfSlice(u, v, width, 1.0f, half.data(), stride, pool);
    worst = 0.0;
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < width / 2; ++j) {
            if (i == width / 2)
                continue; // the edge mean, checked through the images
            // Rows in the upper half stand for negative frequencies: with width 16, i = 9 is -7.
            // Column j needs no such step, as the half slice holds non-negative j only.
            const int s = i < width / 2 ? i : i - width;
            // One frequency step of the image spans m / width grid cells, which is why positions
            // fall between grid points even along an axis.
            const double toGrid = static_cast<double>(m) / width;
            const double q[3] = {toGrid * (s * double{u.x} + j * double{v.x}),
                                 toGrid * (s * double{u.y} + j * double{v.y}),
                                 toGrid * (s * double{u.z} + j * double{v.z})};
            int first[3];
            double w[3][kQualityTaps];
            for (int a = 0; a < 3; ++a) {
                // The lowest tap lies kTapsBelow under the cell that holds q. Rounding with floor,
                // not towards zero, keeps the taps around q when it is negative.
                first[a] = static_cast<int>(std::floor(q[a])) - kTapsBelow;
                for (int k = 0; k < kQualityTaps; ++k)
                    w[a][k] = QualityKernel(q[a] - (first[a] + k));
            }
            // The weight of a grid point is the product of its three axis weights, so the sum runs
            // over kQualityTaps cubed neighbours.
            C sum = 0.0;
            for (int c = 0; c < kQualityTaps; ++c)
                for (int b = 0; b < kQualityTaps; ++b)
                    for (int a = 0; a < kQualityTaps; ++a) {
                        auto wrap = [m](int value) { return ((value % m) + m) % m; };
                        sum +=
                            w[0][a] * w[1][b] * w[2][c] *
                            full[index(wrap(first[0] + a), wrap(first[1] + b), wrap(first[2] + c))];
                    }
            // Alternating signs in frequency shift the transformed image by half its width on both
            // axes, which puts the cube's centre at pixel (W/2, W/2). Using i in place of s gives
            // the same sign because the width is even.
            if (((i + j) & 1) != 0)
                sum = -sum;
            const Complex got = half[static_cast<std::size_t>(i) * stride + j];
            worst = std::max(worst, std::abs(C(got.re, got.im) - sum));
        }
    // Ten times looser than the limit on the grid values, as each sample adds up many of them with
    // single-precision directions behind its weights.
    EXPECT_LT(worst, 1e-4 * largest);
}

} // namespace
