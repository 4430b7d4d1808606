// The pieces of orvane-render's batch mode that have rules of their own: frame names,
// formats by extension, JSON text, the option values CLI11 is given, and the encoder
// threads' failure handling.

#include "cli/BackgroundJobs.h"
#include "cli/ImageFormat.h"
#include "cli/JsonText.h"
#include "cli/RenderOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The number has at least three digits and more when the last frame needs them: 1000 frames end at
// 999 and keep three, 1001 end at 1000 and take four. Only the last extension of the file name
// counts, so the dot in the folder b.v2 is ignored, and a name that merely starts with a dot has
// no extension.
TEST(BatchPartsTest, FrameNumbersGoBeforeTheExtensionOfTheFileNameOnly) {
    const struct {
        const char* pattern;
        int frame;
        int frames;
        const char* name;
    } cases[] = {
        {"turn.png", 7, 36, "turn-007.png"},
        {"turn.png", 0, 1, "turn-000.png"},
        {"a/b.v2/turn.tif", 999, 1000, "a/b.v2/turn-999.tif"},
        {"x.tar.f32", 3, 10, "x.tar-003.f32"},
        {"out", 12, 20, "out-012"},
        {"/abs/.hidden", 1, 2, "/abs/.hidden-001"},
        {"many.png", 5, 1001, "many-0005.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberedName(c.pattern, c.frame, c.frames), c.name) << c.pattern;
    }
}

// Capitals make no difference, and only the last extension counts. A bare ".png" is a name without
// an extension, so it has no format.
TEST(BatchPartsTest, TheExtensionDecidesTheFormat) {
    const struct {
        const char* name;
        std::optional<ImageFormat> format;
    } cases[] = {
        {"a.png", ImageFormat::GreyPng},
        {"A.PNG", ImageFormat::GreyPng},
        {"a.tif", ImageFormat::FloatTiff},
        {"a.TIFF", ImageFormat::FloatTiff},
        {"a.f32", ImageFormat::RawFloat32},
        {"a.jpg", std::nullopt},
        {"a.png.part", std::nullopt},
        {"png", std::nullopt},
        {".png", std::nullopt},
        {"dir.png/a", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageFormatOf(c.name), c.format) << c.name;
    }
    // ImageFormatOf finds no format in "-", but as an output it means a PNG on standard output.
    // The same goes for /dev/null, which exists and is not a folder; a path that does not exist
    // gets no such default.
    EXPECT_EQ(OutputFormatOf("-"), ImageFormat::GreyPng);
    EXPECT_EQ(OutputFormatOf("/dev/null"), ImageFormat::GreyPng);
    EXPECT_EQ(OutputFormatOf("/dev"), std::nullopt) << "a folder";
    EXPECT_EQ(OutputFormatOf("/no/such/file"), std::nullopt);
}

TEST(BatchPartsTest, JsonStringsEscapeAndKeepUtf8) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain/path.png", "\"plain/path.png\""},
        {"quote\"back\\slash", "\"quote\\\"back\\\\slash\""},
        {"tab\tnew\nline\x01", "\"tab\\u0009new\\u000aline\\u0001\""},
        {"k\xC3\xB6pf \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"k\xC3\xB6pf \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"bad\xFF", "\"bad\\ufffd\""},
        {"cut\xE2\x82", "\"cut\\ufffd\\ufffd\""},
        {"overlong\xC0\xAF", "\"overlong\\ufffd\\ufffd\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
    }
    // The literals are split because a hex escape takes every hex digit that follows, and b is
    // one.
    EXPECT_EQ(ValidUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Four decimals, rounded: the pattern that masks the times in the JSON line test relies on
    // that number of digits.
    EXPECT_EQ(JsonMilliseconds(2.04166), "2.0417");
}

// Feeds one command line that mixes the awkward forms: the volume in the middle, values that begin
// with a dash after a space, and both ways of attaching a value. A repeated --drag adds to a list,
// while a repeated --threads replaces the earlier number.
TEST(BatchPartsTest, OptionsBeforeAndAfterTheVolumeAndValuesStartingWithADash) {
    const RenderOptions options =
        ParseRenderOptions({"--turntable", "8,x", "-o", "out.tif", "v.dat", "--drag", "-.5,-3",
                            "--drag=2,+4", "--window", "-1e3,2.5", "--view", "bottom", "--invert",
                            "--raw", "-raw.f32", "--quiet", "--threads", "3", "--threads=5"});
    EXPECT_EQ(options.volume, "v.dat");
    EXPECT_EQ(options.output, "out.tif");
    EXPECT_EQ(options.rawOut, "-raw.f32");
    ASSERT_EQ(options.drags.size(), 2u);
    EXPECT_EQ(options.drags[0].dx, -0.5f);
    EXPECT_EQ(options.drags[0].dy, -3.0f);
    EXPECT_EQ(options.drags[1].dy, 4.0f);
    ASSERT_TRUE(options.turntable);
    EXPECT_EQ(options.turntable->frames, 8);
    EXPECT_EQ(options.turntable->axis, Turntable::Axis::X);
    ASSERT_TRUE(options.window);
    EXPECT_EQ(options.window->minimum, -1000.0f);
    EXPECT_EQ(options.window->maximum, 2.5f);
    EXPECT_EQ(options.view, ViewPreset::Bottom);
    EXPECT_TRUE(options.invert);
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.json);
    EXPECT_EQ(options.threads, 5) << "the last --threads counts, as it always has";

    // Here "-" is a value for --views and must not be taken for an option or a second volume.
    const RenderOptions views =
        ParseRenderOptions({"v.dat", "-o", "o.png", "--views", "-", "--angles", "--json"});
    EXPECT_EQ(views.viewsFile, "-");
    EXPECT_TRUE(views.angles);
    EXPECT_TRUE(views.json);
    EXPECT_FALSE(views.turntable);
    EXPECT_EQ(views.exposureStep, 0);

    // The volume follows --ct directly, which shows that the flag does not swallow the next word
    // as its value.
    const RenderOptions volume =
        ParseRenderOptions({"--ct", "v.nii", "--full-resolution", "-o", "o.png"});
    EXPECT_TRUE(volume.ctConversion);
    EXPECT_TRUE(volume.fullResolution);
    EXPECT_FALSE(volume.info);
    EXPECT_TRUE(ParseRenderOptions({"v.nii", "--info"}).info) << "no output needed";

    // An equals sign with nothing after it is an error both for a flag, which takes no value, and
    // for an option that needs one.
    EXPECT_THROW(ParseRenderOptions({"v.dat", "-o", "o.png", "--json="}), std::invalid_argument);
    EXPECT_THROW(ParseRenderOptions({"v.dat", "-o", "o.png", "--views="}), std::invalid_argument);
    // A malformed value is reported even beside --help, as it always was.
    EXPECT_THROW(ParseRenderOptions({"--help", "-o", "a.png", "-o", "b.png"}),
                 std::invalid_argument);
    // With --help neither a volume nor an output is required.
    EXPECT_TRUE(ParseRenderOptions({"--help", "--turntable", "3"}).help);
}

// The options that choose the mode, the CT conversion and the first contrast, and the
// renderer settings they give: nothing given leaves each choice automatic.
struct ChoiceCase {
    std::vector<std::string> options;
    // The rows name only the fields their options change. The others keep their defaults and are
    // compared as well, so an option that disturbs an unrelated setting fails.
    RendererSettings settings;
};

const ChoiceCase kChoices[] = {
    {{}, {}},
    {{"--quality"}, {.mode = RenderMode::Quality}},
    {{"--fast"}, {.mode = RenderMode::Fast}},
    {{"--ct"}, {.ctConversion = true}},
    {{"--no-ct"}, {.ctConversion = false}},
    {{"--exposure-rule"}, {.firstContrast = FirstContrast::ExposureRule}},
    // Exposure steps step the exposure rule, so they bring it along.
    {{"--exposure-step", "2"}, {.firstContrast = FirstContrast::ExposureRule}},
    {{"--fast", "--no-ct", "--exposure-rule", "--wide"},
     {.mode = RenderMode::Fast,
      .wideField = true,
      .ctConversion = false,
      .firstContrast = FirstContrast::ExposureRule}},
};

TEST(BatchPartsTest, ModeCtAndContrastOptionsGiveTheirSettingsAndNoneLeavesThemAutomatic) {
    // A failure is labelled with the last argument, which is "o.png" for the row without options.
    for (const ChoiceCase& c : kChoices) {
        std::vector<std::string> args{"v.nii", "-o", "o.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RendererSettings settings = RendererSettingsOf(ParseRenderOptions(args));
        EXPECT_EQ(settings.mode, c.settings.mode) << args.back();
        EXPECT_EQ(settings.ctConversion, c.settings.ctConversion) << args.back();
        EXPECT_EQ(settings.firstContrast, c.settings.firstContrast) << args.back();
        EXPECT_EQ(settings.wideField, c.settings.wideField) << args.back();
    }
    // Each row asks for two different answers to one choice. An explicit exposure rule clashes
    // with a window and with auto contrast, since each of these decides the contrast itself.
    const std::vector<std::vector<std::string>> contradictions = {
        {"--quality", "--fast"},
        {"--ct", "--no-ct"},
        {"--exposure-rule", "--auto-contrast"},
        {"--exposure-rule", "--window", "0,1"},
    };
    for (const auto& options : contradictions) {
        std::vector<std::string> args{"v.nii", "-o", "o.png"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_THROW(ParseRenderOptions(args), std::invalid_argument) << options.front();
    }
}

// Run with one thread and with three, since the order in which jobs finish differs. The counter is
// atomic because the jobs change it from other threads.
TEST(BatchPartsTest, AFailedJobStopsTheRestAndComesBack) {
    for (const int threads : {1, 3}) {
        BackgroundJobs jobs(threads, 2);
        std::atomic<int> ran{0};
        jobs.Submit([&] { ++ran; });
        jobs.Submit([] { throw std::runtime_error("encoder failed"); });
        // Whether the failure surfaces in a later Submit or only in Wait depends on timing, so
        // both stand inside the one expectation.
        EXPECT_THROW(
            {
                for (int i = 0; i < 100; ++i) {
                    jobs.Submit([&] { ++ran; });
                }
                jobs.Wait();
            },
            std::runtime_error);
        EXPECT_THROW(jobs.Wait(), std::runtime_error) << "the failure stays";
        // One job before the failure and 100 after it would make 101, so a lower count proves that
        // at least one was dropped.
        EXPECT_LT(ran.load(), 101);
    }
    // Without a failure Wait must return only after every job has run, which the exact count of 50
    // checks.
    BackgroundJobs all(4, 3);
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        all.Submit([&] { ++ran; });
    }
    all.Wait();
    EXPECT_EQ(ran.load(), 50);
}

} // namespace
