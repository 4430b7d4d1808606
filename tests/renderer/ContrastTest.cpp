// Display windows, exposure steps, Invert and the percentile rule, checked against
// grey values worked out by hand from the window's definition and against percentiles
// as the usual linear-interpolation definition gives them.

#include "renderer/Contrast.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// The grey byte of image pixel (i, j).
int Grey(const CSpectrumRenderer& r, int i, int j) {
    // The image holds three bytes per pixel, row by row with j as the row, so pixel (i, j) starts
    // at byte 3 * (j * width + i). Reading the first of the three is enough for a grey image.
    return r.m_image[3 * (static_cast<std::size_t>(j) * static_cast<std::size_t>(r.m_imageWidth) +
                          static_cast<std::size_t>(i))];
}

// An 8-cube whose default view shows `value(i, j) + 0.5` at pixel (i, j): the column
// along z sums to 8 * value + 4. The half keeps truncating grey rules off the edge of
// a level whatever the transform's rounding.
std::filesystem::path WriteKnownImage(const TempDir& dir, int (*value)(int i, int j)) {
    // Voxels are 16-bit integers and cannot hold a half, so the half comes from adding 1 to four
    // of the eight slices. A value of 21 gives 4 * 22 + 4 * 21 = 172 along z, which is 8 * 21.5.
    return WriteVolume(dir / "known.dat", 8, 8, 8, [value](int x, int y, int z) {
        return static_cast<std::int16_t>(value(x, y) + (z < 4 ? 1 : 0));
    });
}

// Real parts from -12.5 to 21.5 across the image, and one pixel of 300.5 that makes
// the exposure exponent 1 (grey = truncated real part).
int Ramp(int i, int j) {
    // Without this pixel the largest real part would be 22.5, and the tests that expect grey to
    // equal the truncated real part rely on the large value.
    if (i == 7 && j == 7) {
        return 300;
    }
    // The step is 4 along i and 1 along j, so an image with its axes swapped would not match.
    return 4 * i + j - 13;
}

// The cases cover both ends, values beyond them, infinities and NaN, which maps to 0. With 255
// levels over 510 units, -99 lands on level 0.5 and rounds up to 1, while -99.2 lands on 0.4 and
// gives 0.
TEST(WindowedGreyTest, MapsTheWindowLinearlyOntoTheGreyLevels) {
    const DisplayWindow window{-100.0f, 410.0f}; // 0.5 grey levels per unit
    const struct {
        float real;
        int grey;
    } cases[] = {{-100.0f, 0},
                 {-150.0f, 0},
                 {410.0f, 255},
                 {1000.0f, 255},
                 {0.0f, 50},
                 {-99.0f, 1},
                 {-98.8f, 1},
                 {-99.2f, 0},
                 {155.0f, 128},
                 {409.0f, 255},
                 {408.0f, 254},
                 {std::numeric_limits<float>::infinity(), 255},
                 {-std::numeric_limits<float>::infinity(), 0},
                 {std::nanf(""), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(WindowedGrey(c.real, window.minimum, WindowScale(window)), c.grey) << c.real;
    }
    // Just below one half rounds down, one half up.
    EXPECT_EQ(WindowedGrey(std::nextafter(0.5f, 0.0f), 0.0f, 1.0f), 0);
    // This sum with one half is exact. For the float just below 0.5, adding 0.5 in single
    // precision would round to 1, so the case before this one tells a true round-half-up from a
    // plain add and truncate.
    EXPECT_EQ(WindowedGrey(0.5f, 0.0f, 1.0f), 1);
    EXPECT_EQ(WindowedGrey(std::nextafter(254.5f, 0.0f), 0.0f, 1.0f), 254);
}

// A refused window must throw and leave both the contrast state and the pixels as they were. NaN
// needs cases of its own because every ordered comparison with it is false, so a test for minimum
// >= maximum alone would let it through.
TEST(DisplayWindowTest, RefusesWindowsWithoutWidthOrWithEndsThatAreNotNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    const DisplayWindow bad[] = {{1.0f, 1.0f},          {2.0f, 1.0f}, {std::nanf(""), 1.0f},
                                 {0.0f, std::nanf("")}, {0.0f, inf},  {-inf, 0.0f}};
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteKnownImage(dir, Ramp));
    // The volume is opened first so that there is a picture to compare with. This copy is checked
    // once, after all the refused windows, so a change made by one of them would show.
    const std::vector<std::uint8_t> before = ImageBytes(renderer);
    for (const DisplayWindow& window : bad) {
        EXPECT_THROW(renderer.SetDisplayWindow(window), std::invalid_argument)
            << window.minimum << " " << window.maximum;
        EXPECT_FALSE(renderer.Contrast().windowed);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), renderer.m_image.get()));
}

struct WindowCase {
    const char* name;
    DisplayWindow window;
    bool invert;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class RendererWindowTest : public ::testing::TestWithParam<WindowCase> {};

// Works the expected grey out in double precision from the definition: scale, clamp, then round
// half up. For the window -12.5 to 13 there are 10 levels per unit, so a real part of 0.5 gives
// grey 130, or 125 inverted.
TEST_P(RendererWindowTest, GivesTheGreyOfTheWindowsDefinition) {
    const WindowCase& c = GetParam();
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteKnownImage(dir, Ramp));
    // Invert is set before the window, so the window has to respect a flag that is already on. No
    // render is asked for here: both setters must bring the image bytes up to date themselves.
    renderer.SetInvert(c.invert);
    renderer.SetDisplayWindow(c.window);
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            const double real = Ramp(i, j) + 0.5;
            const double level = 255.0 * (real - c.window.minimum) /
                                 (static_cast<double>(c.window.maximum) - c.window.minimum);
            const double grey = std::floor(std::clamp(level, 0.0, 255.0) + 0.5);
            // Inversion applies to the rounded grey, not to the real part, so the two pictures add
            // up to exactly 255 at each pixel.
            EXPECT_EQ(Grey(renderer, i, j), c.invert ? 255 - grey : grey)
                << "pixel " << i << "," << j << " real " << real;
        }
    }
}

// Windows whose levels fall far from half a level for these real parts, so that the
// transform's rounding cannot move them.
INSTANTIATE_TEST_SUITE_P(
    Windows, RendererWindowTest,
    ::testing::Values(WindowCase{"negatives_included", {-12.5f, 13.0f}, false},
                      WindowCase{"negatives_included_inverted", {-12.5f, 13.0f}, true},
                      WindowCase{"positives_only", {0.0f, 25.5f}, false},
                      WindowCase{"wider_than_the_image", {-51.5f, 76.0f}, false},
                      WindowCase{"wider_than_the_image_inverted", {-51.5f, 76.0f}, true}),
    [](const auto& each) { return std::string(each.param.name); });

// Steps scale the grey after truncation: a real part of 63.5 shows as 63, then as 252 after two
// brighter steps, not 254. Darker steps divide as integers, so three of them turn 63 into 7.
TEST(ExposureStepTest, EachStepDoublesOrHalvesTheGreyValues) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(
        WriteKnownImage(dir, [](int i, int j) { return i == 7 && j == 7 ? 300 : 10 * i + j; }));
    ASSERT_EQ(g_exposureShift, 1); // grey = truncated real part
    const struct {
        int steps; // total, brighter positive
        int (*grey)(int value);
    } cases[] = {{0, [](int v) { return v; }},
                 {1, [](int v) { return std::min(2 * v, 255); }},
                 {2, [](int v) { return std::min(4 * v, 255); }},
                 {-1, [](int v) { return v / 2; }},
                 {-3, [](int v) { return v / 8; }}};
    int total = 0;
    for (const auto& c : cases) {
        // StepExposure takes a change, while the table lists totals, so the difference is passed.
        // The calls are 0, 1, 1, -3 and -2, which also checks that steps add up and can be undone
        // across zero.
        renderer.StepExposure(c.steps - total);
        total = c.steps;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(Grey(renderer, i, 3), c.grey(10 * i + 3)) << c.steps << " steps, pixel " << i;
        }
    }
    EXPECT_EQ(g_exposureShift, 1) << "the chosen exponent itself stays";
}

// With a window set, steps go into its width and the exposure step count stays 0. The width of 64
// becomes 32 after one brighter step, then 128 after two darker ones, so the maximum moves from 44
// to 12 to 108.
TEST(ExposureStepTest, StepsOfAWindowHalveOrDoubleItsWidthAboutItsMinimum) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteKnownImage(dir, Ramp));
    renderer.SetDisplayWindow({-20.0f, 44.0f});
    renderer.StepExposure(1);
    EXPECT_FLOAT_EQ(renderer.Contrast().window.minimum, -20.0f);
    EXPECT_FLOAT_EQ(renderer.Contrast().window.maximum, 12.0f);
    renderer.StepExposure(-2);
    EXPECT_FLOAT_EQ(renderer.Contrast().window.maximum, 108.0f);
    EXPECT_EQ(renderer.Contrast().exposureSteps, 0);
}

TEST(InvertTest, TurnsTheExposureRuleUpsideDownAndResetKeepsIt) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteKnownImage(dir, Ramp));
    const std::vector<std::uint8_t> plain = ImageBytes(renderer);
    renderer.SetInvert(true);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        ASSERT_EQ(renderer.m_image[k], 255 - plain[k]) << k;
    }
    // The window and the steps give ResetContrast something to clear. Invert is switched off only
    // after the reset, so that the bytes can be compared with the plain picture.
    renderer.SetDisplayWindow({0.0f, 5.0f});
    renderer.StepExposure(3);
    renderer.ResetContrast();
    EXPECT_TRUE(renderer.Contrast().invert);
    renderer.SetInvert(false);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), renderer.m_image.get()))
        << "Reset Contrast returns to the exposure rule bit for bit";
}

TEST(ContrastTest, ANewVolumeReturnsToTheExposureRuleAndKeepsInvert) {
    TempDir dir;
    CSpectrumRenderer renderer;
    renderer.OpenVolume(WriteKnownImage(dir, Ramp));
    renderer.SetDisplayWindow({0.0f, 5.0f});
    renderer.StepExposure(2);
    renderer.SetInvert(true);
    // Opening the same file again keeps the picture the same, so any difference comes from the
    // contrast state alone.
    renderer.OpenVolume(dir / "known.dat");
    EXPECT_FALSE(renderer.Contrast().windowed);
    EXPECT_EQ(renderer.Contrast().exposureSteps, 0);
    EXPECT_TRUE(renderer.Contrast().invert);
    // Had the window survived, 15.5 would lie above its maximum and show as 0 when inverted,
    // instead of 240.
    EXPECT_EQ(Grey(renderer, 7, 0), 255 - 15); // real part 15.5
}

TEST(ContrastTest, RealRangeIsTheSmallestAndLargestRealPart) {
    TempDir dir;
    CSpectrumRenderer renderer;
    // Before a volume is opened there are no real parts, and the range is a pair of zeros.
    EXPECT_EQ(renderer.RealRange(), (std::pair{0.0f, 0.0f}));
    renderer.OpenVolume(WriteKnownImage(dir, Ramp));
    const auto [low, high] = renderer.RealRange();
    EXPECT_NEAR(low, -12.5f, 1e-3f);
    EXPECT_NEAR(high, 300.5f, 1e-3f);
}

struct PercentileCase {
    const char* name;
    std::vector<float> values;
    float low;
    float high;
};

void PrintTo(const PercentileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<float> Range(int count, float offset = 0.0f) {
    std::vector<float> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), offset);
    return values;
}

// The fixed seed gives the same order on every run, so a failure that depends on the order can be
// repeated.
std::vector<float> Shuffled(std::vector<float> values) {
    std::mt19937 random(7);
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

std::vector<float> WithOutliers() {
    // 1001 values 0 ... 1000 whose largest and smallest four are far out: the
    // percentiles at ranks 5 and 995 do not see them.
    std::vector<float> values = Range(1001);
    // Only ranks 0 to 3 and 997 to 1000 are replaced. Ranks 5 and 995 keep their values 5 and 995,
    // and so do their direct neighbours.
    for (int k = 0; k < 4; ++k) {
        values[static_cast<std::size_t>(k)] = -1e6f;
        values[static_cast<std::size_t>(1000 - k)] = 1e6f;
    }
    return Shuffled(values);
}

std::vector<float> Descending(int count) {
    std::vector<float> values = Range(count);
    std::reverse(values.begin(), values.end());
    return values;
}

std::vector<float> WithNan() {
    std::vector<float> values = Shuffled(Range(1001));
    // The NaN must be left out of the count as well as the order: with n = 1002 the lower rank
    // would be 5.005 instead of 5.
    values.insert(values.begin() + 300, std::nanf(""));
    return values;
}

class PercentileTest : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(PercentileTest, InterpolatesBetweenTheClosestRanks) {
    PercentileCase c = GetParam();
    // The ranks use p = 0.005 and 0.995. For 200 values the lower rank is 0.005 * 199 = 0.995, and
    // for the values 1 and 3 the minimum is 1 + 0.005 * 2 = 1.01. A flat image is widened by a
    // half on either side so that the window has width, and an empty one gives 0 to 1.
    const DisplayWindow window = PercentileWindow(c.values);
    EXPECT_NEAR(window.minimum, c.low, 1e-3f);
    EXPECT_NEAR(window.maximum, c.high, 1e-3f);
}

// Expected values: rank p * (n - 1), interpolated linearly between its neighbours.
INSTANTIATE_TEST_SUITE_P(
    Images, PercentileTest,
    ::testing::Values(
        PercentileCase{"exact_ranks", Shuffled(Range(1001)), 5.0f, 995.0f},
        PercentileCase{"between_ranks", Shuffled(Range(200)), 0.995f, 198.005f},
        PercentileCase{"negative", Shuffled(Range(1001, -500.0f)), -495.0f, 495.0f},
        PercentileCase{"outliers_ignored", WithOutliers(), 5.0f, 995.0f},
        PercentileCase{"two_values", {3.0f, 1.0f}, 1.01f, 2.99f},
        PercentileCase{"flat_widened_about_its_value", {7.0f, 7.0f, 7.0f}, 6.5f, 7.5f},
        PercentileCase{"single", {-2.0f}, -2.5f, -1.5f},
        PercentileCase{"nan_ignored", {std::nanf(""), 1.0f, 3.0f, std::nanf("")}, 1.01f, 2.99f},
        PercentileCase{"empty", {}, 0.0f, 1.0f},
        PercentileCase{"ascending", Range(1001), 5.0f, 995.0f},
        PercentileCase{"descending", Descending(1001), 5.0f, 995.0f},
        PercentileCase{"nan_among_many", WithNan(), 5.0f, 995.0f}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(AutoContrastTest, WindowIsThePercentilesOfTheImagesRealParts) {
    TempDir dir;
    CSpectrumRenderer renderer;
    // Real parts 0.5 ... 63.5, one per pixel: ranks 0.315 and 62.685 of 64.
    renderer.OpenVolume(WriteKnownImage(dir, [](int i, int j) { return 8 * j + i; }));
    renderer.AutoContrast();
    ASSERT_TRUE(renderer.Contrast().windowed);
    EXPECT_NEAR(renderer.Contrast().window.minimum, 0.815f, 1e-3f);
    EXPECT_NEAR(renderer.Contrast().window.maximum, 63.185f, 1e-3f);
    // The corner pixels, 0.5 and 63.5, lie just outside the window and so clamp to its end levels.
    EXPECT_EQ(Grey(renderer, 0, 0), 0);
    EXPECT_EQ(Grey(renderer, 7, 7), 255);
    EXPECT_EQ(Grey(renderer, 0, 4), 130); // 32.5: level 255 * 31.685 / 62.37 = 129.54
}

// Two renderers make the same turns from the same volume, one adjusting by itself and one told to
// after each turn. Windows are compared for exact equality, since both come from the same real
// parts. Turns accumulate, so later passes start from an already rotated view.
TEST(AutoContrastTest, AdjustingOnEveryViewEqualsAutoContrastAfterEachTurn) {
    TempDir dir;
    CSpectrumRenderer adjusting;
    CSpectrumRenderer reference;
    const auto path = WriteVolume(dir / "blob.dat", 16, 16, 16, [](int x, int y, int z) {
        return static_cast<std::int16_t>((x * 7 + y * 3 + z * z) % 50 - 10);
    });
    adjusting.OpenVolume(path);
    reference.OpenVolume(path);
    adjusting.SetAdjustOnEveryView(true);
    for (const auto& [dx, dy] : {std::pair{25.0f, 0.0f}, {0.0f, -40.0f}, {13.0f, 7.0f}}) {
        adjusting.Turn(dx, dy);
        reference.Turn(dx, dy);
        reference.AutoContrast();
        EXPECT_EQ(adjusting.Contrast().window.minimum, reference.Contrast().window.minimum);
        EXPECT_EQ(adjusting.Contrast().window.maximum, reference.Contrast().window.maximum);
        EXPECT_TRUE(std::equal(adjusting.m_image.get(),
                               adjusting.m_image.get() + adjusting.m_image.size(),
                               reference.m_image.get()));
    }
}

// Adjusting is switched on before the volume is opened, so the first picture is already windowed.
// ResetContrast then ends the adjusting and falls back to the exposure rule, which gives the plain
// picture only if an exponent was chosen for this volume.
TEST(AutoContrastTest, ExposureIsStillChosenWhileAdjusting) {
    TempDir dir;
    const auto path = WriteKnownImage(dir, Ramp);
    CSpectrumRenderer plain;
    plain.OpenVolume(path);
    const std::vector<std::uint8_t> expected(plain.m_image.get(),
                                             plain.m_image.get() + plain.m_image.size());
    CSpectrumRenderer adjusting;
    adjusting.SetAdjustOnEveryView(true);
    adjusting.OpenVolume(path);
    EXPECT_TRUE(adjusting.Contrast().windowed);
    adjusting.ResetContrast();
    EXPECT_FALSE(adjusting.Contrast().adjustOnEveryView);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), adjusting.m_image.get()));
}

} // namespace
