// Golden images of every pipeline: orvane-render on a 64^3 head phantom (a .dat file, and
// the same voxels as an oriented, anisotropic NRRD import) in the fast and the quality
// mode, the normal and the wide field, under the exposure rule and a window with
// invert, compared with the images and raw slices kept beside this file.
//
// Tolerance. The transforms' plans are measured on the machine (and remembered in
// the wisdom file), and different plans sum in different orders, so raw values may
// move by a few units in the last place of float: each raw value must lie within
// 1e-6 of the baseline's largest magnitude (five times the largest change seen between
// plans). A value that sits on a grey boundary may then round to the neighbouring
// level: every grey value must lie within one level of the baseline, and at most 1 %
// of the pixels may differ at all.
//
// A missing or differing baseline fails the test and leaves the actual image, its raw
// slice and (when there was a baseline) a difference image in the build tree, for a
// human to look at. Baselines are only ever written on purpose: with
// ORVANE_UPDATE_BASELINES=1 in the environment (the update-baselines target).

#include "tests/support/ChildProcess.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#ifndef ORVANE_RENDER_PATH
#error "ORVANE_RENDER_PATH must name orvane-render"
#endif
#if !defined(ORVANE_BASELINE_VOLUME) || !defined(ORVANE_BASELINE_ORIENTED_VOLUME) ||               \
    !defined(ORVANE_BASELINE_DIR) || !defined(ORVANE_BASELINE_OUTPUT)
#error "the baseline volumes, folder and output folder must be defined"
#endif

namespace {

namespace fs = std::filesystem;

constexpr double kRawTolerance = 1e-6; // of the baseline's largest magnitude
constexpr double kGreyShare = 0.01;    // of the pixels that may be one level off

struct BaselineCase {
    const char* name;
    std::vector<std::string> arguments; // besides the volume and the outputs
    const char* baseline;               // file name without extension
    const char* volume = ORVANE_BASELINE_VOLUME;
};

void PrintTo(const BaselineCase& c, std::ostream* os) {
    *os << c.name;
}

const BaselineCase kCases[] = {
    {"DefaultView", {}, "default-view"},
    {"QuarterTurn", {"--drag", "90,0"}, "quarter-turn"},
    {"ObliqueDrag", {"--drag", "35,-20", "--drag", "-12,47"}, "oblique-drag"},
    // The same picture from one thread: the oblique baseline again.
    {"ObliqueDragOneThread",
     {"--threads", "1", "--drag", "35,-20", "--drag", "-12,47"},
     "oblique-drag"},
    {"QualityMode", {"--quality", "--drag", "35,-20"}, "quality-mode"},
    {"WideField", {"--wide", "--drag", "35,-20"}, "wide-field"},
    {"WindowInverted", {"--window", "20,200", "--invert", "--drag", "90,0"}, "window-inverted"},
    {"OrientedAnisotropicImport",
     {"--drag", "20,15"},
     "oriented-anisotropic",
     ORVANE_BASELINE_ORIENTED_VOLUME},
};

bool Updating() {
    const char* update = std::getenv("ORVANE_UPDATE_BASELINES");
    return update != nullptr && std::string(update) == "1";
}

// One byte per pixel: 64 per grey level of difference, and full white where the raw
// value is out of tolerance.
GreyImage DifferenceImage(const GreyImage& actual, const GreyImage& expected,
                          const std::vector<float>& actualRaw,
                          const std::vector<float>& expectedRaw, double rawLimit) {
    GreyImage difference{actual.width, actual.height,
                         std::vector<std::uint8_t>(actual.rows.size(), 0)};
    for (std::size_t k = 0; k < difference.rows.size(); ++k) {
        const int grey = std::abs(int{actual.rows[k]} - int{expected.rows[k]});
        const bool rawOff = k < actualRaw.size() && k < expectedRaw.size() &&
                            std::abs(double{actualRaw[k]} - double{expectedRaw[k]}) > rawLimit;
        difference.rows[k] = static_cast<std::uint8_t>(rawOff ? 255 : std::min(255, 64 * grey));
    }
    return difference;
}

class BaselineTest : public ::testing::TestWithParam<BaselineCase> {};

TEST_P(BaselineTest, MatchesItsBaselineWithinTolerance) {
    const BaselineCase& c = GetParam();
    const fs::path output = fs::path(ORVANE_BASELINE_OUTPUT);
    fs::create_directories(output);
    const fs::path png = output / (std::string(c.name) + ".png");
    const fs::path raw = output / (std::string(c.name) + ".f32");
    const fs::path differencePng = output / (std::string(c.name) + "-difference.png");
    fs::remove(differencePng);

    std::vector<std::string> argv{ORVANE_RENDER_PATH, c.volume};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.insert(argv.end(), {"-o", png.string(), "--raw", raw.string()});
    const ChildResult run = RunProgram(argv);
    ASSERT_TRUE(run.exited && run.exitCode == 0) << Describe(run);

    const fs::path baselinePng = fs::path(ORVANE_BASELINE_DIR) / (std::string(c.baseline) + ".png");
    const fs::path baselineRaw = fs::path(ORVANE_BASELINE_DIR) / (std::string(c.baseline) + ".f32");
    if (Updating()) {
        fs::copy_file(png, baselinePng, fs::copy_options::overwrite_existing);
        fs::copy_file(raw, baselineRaw, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "baseline " << c.baseline << " written from this build";
    }
    const std::string look = "; the actual image is " + png.string() +
                             ", and the update-baselines target accepts it (see README)";
    ASSERT_TRUE(fs::exists(baselinePng) && fs::exists(baselineRaw))
        << "no baseline " << baselinePng.filename() << " and " << baselineRaw.filename() << look;

    const GreyImage actual = ReadGreyPng(png);
    const GreyImage expected = ReadGreyPng(baselinePng);
    const std::vector<float> actualRaw = ReadFloat32(raw);
    const std::vector<float> expectedRaw = ReadFloat32(baselineRaw);
    ASSERT_EQ(actual.width, expected.width) << look;
    ASSERT_EQ(actual.height, expected.height) << look;
    ASSERT_EQ(actualRaw.size(), expectedRaw.size()) << look;
    ASSERT_EQ(expectedRaw.size(), expected.rows.size()) << "baseline raw slice and image differ";

    double largest = 0.0;
    for (const float value : expectedRaw) {
        largest = std::max(largest, std::abs(double{value}));
    }
    const double rawLimit = kRawTolerance * largest;
    std::size_t rawOff = 0;
    double worstRaw = 0.0;
    for (std::size_t k = 0; k < expectedRaw.size(); ++k) {
        const double change = std::abs(double{actualRaw[k]} - double{expectedRaw[k]});
        worstRaw = std::max(worstRaw, change);
        rawOff += change > rawLimit ? 1 : 0;
    }
    std::size_t greyOff = 0;
    int worstGrey = 0;
    for (std::size_t k = 0; k < expected.rows.size(); ++k) {
        const int change = std::abs(int{actual.rows[k]} - int{expected.rows[k]});
        worstGrey = std::max(worstGrey, change);
        greyOff += change != 0 ? 1 : 0;
    }
    const auto greyAllowed =
        static_cast<std::size_t>(kGreyShare * static_cast<double>(expected.rows.size()));
    const bool matches = rawOff == 0 && worstGrey <= 1 && greyOff <= greyAllowed;
    if (!matches) {
        WriteGreyPngFile(differencePng,
                         DifferenceImage(actual, expected, actualRaw, expectedRaw, rawLimit));
    }
    EXPECT_TRUE(matches) << rawOff << " raw values out of tolerance (worst change " << worstRaw
                         << ", allowed " << rawLimit << "); " << greyOff
                         << " pixels of another grey (allowed " << greyAllowed << "), worst by "
                         << worstGrey << " levels; difference image " << differencePng.string()
                         << look;
}

INSTANTIATE_TEST_SUITE_P(Views, BaselineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BaselineCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
