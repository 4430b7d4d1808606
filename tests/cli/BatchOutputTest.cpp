// What orvane-render refuses, and what it writes: each refused combination with its
// message and exit code and nothing written; the float formats against each other;
// the text chunks that name the view; standard output against the file; the JSON
// lines; the contrast options against the renderer's own controls.

#include "renderer/FrameRender.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/cli/BatchFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Weighs the three axes differently, so that swapping or flipping an axis changes the data. At
// (1,2,3) it gives 40 + 28 - 9 + (5 % 5) * 90 = 59. On the largest grid used here, 20 by 12 by 9,
// values stay below 2000 and fit 16 bits; a much larger grid would need that checked again.
std::int16_t Lumpy(int x, int y, int z) {
    return static_cast<std::int16_t>(40 * x + 7 * y * y - 3 * z + ((x * y + z) % 5) * 90);
}

// The exposure exponent the lumpy volume's first image chooses.
std::int32_t ChosenExposure(const std::filesystem::path& volume) {
    // The exponent is held in a global, not in the renderer, so it is read straight after
    // OpenVolume. Taking it from the renderer in process spares the tests a fixed number that
    // would change with the volume.
    CSpectrumRenderer renderer;
    renderer.OpenVolume(volume);
    return g_exposureShift;
}

// One command line that must be refused. Exit code 2 goes with the messages that end in kUsage,
// where the options themselves are wrong; exit code 1 goes with those about the files they name.
// An empty message marks the case whose text is checked only at its start and end.
struct Refusal {
    const char* label;
    std::vector<std::string> args; // after the volume; "{dir}" is the test's folder
    int exitCode;
    std::string message; // what follows "orvane-render: "
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the struct's raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.label;
}

// Has to stay above kRefusals: both are built at start-up in the order they stand in the file, and
// the table appends this string to its messages.
const std::string kUsage = " (see --help)";

const Refusal kRefusals[] = {
    {"UnknownExtension",
     {"-o", "{dir}/x.jpg"},
     2,
     "-o needs a name ending in .png, .tif, .tiff or .f32, not \"{dir}/x.jpg\"" + kUsage},
    {"NoExtension",
     {"-o", "{dir}/x"},
     2,
     "-o needs a name ending in .png, .tif, .tiff or .f32, not \"{dir}/x\"" + kUsage},
    {"RepeatedOutput",
     {"-o", "{dir}/a.png", "-o", "{dir}/b.png"},
     2,
     "-o can be given only once" + kUsage},
    {"RepeatedOutputLongForm",
     {"-o", "{dir}/a.png", "--output={dir}/b.png"},
     2,
     "-o can be given only once" + kUsage},
    {"RepeatedRaw",
     {"-o", "{dir}/a.png", "--raw", "{dir}/a.f32", "--raw", "{dir}/b.f32"},
     2,
     "--raw can be given only once" + kUsage},
    {"EmptyWindow",
     {"-o", "{dir}/a.png", "--window", "5,5"},
     2,
     "--window needs MIN below MAX, not \"5,5\"" + kUsage},
    {"ReversedWindow",
     {"-o", "{dir}/a.png", "--window", "9,-5"},
     2,
     "--window needs MIN below MAX, not \"9,-5\"" + kUsage},
    {"WindowOfOneNumber",
     {"-o", "{dir}/a.png", "--window", "5"},
     2,
     "--window needs two numbers as MIN,MAX, not \"5\"" + kUsage},
    {"NoFrames",
     {"-o", "{dir}/a.png", "--turntable", "0"},
     2,
     "--turntable needs a frame count from 1 to 1000, then optionally ,y or ,x for the axis, "
     "not \"0\"" +
         kUsage},
    {"UnknownAxis",
     {"-o", "{dir}/a.png", "--turntable", "8,z"},
     2,
     "--turntable needs a frame count from 1 to 1000, then optionally ,y or ,x for the axis, "
     "not \"8,z\"" +
         kUsage},
    {"TooManyFrames",
     {"-o", "{dir}/a.png", "--turntable", "1001"},
     2,
     "--turntable needs a frame count from 1 to 1000, then optionally ,y or ,x for the axis, "
     "not \"1001\"" +
         kUsage},
    {"TooManyFilesWithRaw",
     {"-o", "{dir}/a.png", "--raw", "{dir}/a.f32", "--turntable", "501"},
     2,
     "--turntable 501 with --raw makes 1002 files, more than the 1000 one run writes" + kUsage},
    {"TurntableAndViews",
     {"-o", "{dir}/a.png", "--turntable", "3", "--views", "{dir}/v.txt"},
     2,
     "--turntable and --views cannot be combined" + kUsage},
    {"SeriesToStandardOutput",
     {"-o", "-", "--turntable", "3"},
     2,
     "standard output (-) takes a single image, not a series of frames" + kUsage},
    {"RawSeriesToStandardOutput",
     {"-o", "{dir}/a.png", "--raw", "-", "--views", "{dir}/v.txt"},
     2,
     "standard output (-) takes a single image, not a series of frames" + kUsage},
    {"BothToStandardOutput",
     {"-o", "-", "--raw", "-"},
     2,
     "-o - and --raw - cannot both write to standard output" + kUsage},
    {"JsonAndStandardOutput",
     {"-o", "-", "--json"},
     2,
     "--json cannot share standard output with an image (-)" + kUsage},
    {"AnglesWithoutViews", {"-o", "{dir}/a.png", "--angles"}, 2, "--angles needs --views" + kUsage},
    {"AnglesAfterADrag",
     {"-o", "{dir}/a.png", "--views", "{dir}/v.txt", "--angles", "--drag", "1,2"},
     2,
     "--angles gives each view's direction in full; it cannot be combined with --view or --drag" +
         kUsage},
    {"UnknownPreset",
     {"-o", "{dir}/a.png", "--view", "sideways"},
     2,
     "--view needs one of front, back, left, right, top, bottom, not \"sideways\"" + kUsage},
    {"RepeatedPreset",
     {"-o", "{dir}/a.png", "--view", "top", "--view", "left"},
     2,
     "--view can be given only once" + kUsage},
    {"WindowAndAutoContrast",
     {"-o", "{dir}/a.png", "--window", "0,1", "--auto-contrast"},
     2,
     "--window and --auto-contrast cannot be combined" + kUsage},
    {"ExposureStepWithAWindow",
     {"-o", "{dir}/a.png", "--exposure-step", "1", "--window", "0,1"},
     2,
     "--exposure-step steps the exposure rule; it cannot be combined with --window or "
     "--auto-contrast" +
         kUsage},
    {"ExposureStepTooFar",
     {"-o", "{dir}/a.png", "--exposure-step", "25"},
     2,
     "--exposure-step needs a whole number from -24 to 24, not \"25\"" + kUsage},
    {"FlagWithAValue",
     {"-o", "{dir}/a.png", "--invert=yes"},
     2,
     "--invert takes no value" + kUsage},
    {"OptionWithoutItsValue",
     {"-o", "{dir}/a.png", "--turntable"},
     2,
     "--turntable needs a value" + kUsage},
    {"MissingViewsFile",
     {"-o", "{dir}/a.png", "--views", "{dir}/nope.txt"},
     1,
     "\"nope.txt\" cannot be opened: No such file or directory"},
    {"ViewsFileIsAFolder", {"-o", "{dir}/a.png", "--views", "{dir}"}, 1, ""},
    {"RawOverTheVolume",
     {"-o", "{dir}/a.png", "--raw", "{dir}/lumpy.dat"},
     1,
     "the output \"{dir}/lumpy.dat\" is the input \"{dir}/lumpy.dat\""},
    {"RawOverTheImage",
     {"-o", "{dir}/a.f32", "--raw", "{dir}/./a.f32"},
     1,
     "the outputs \"{dir}/a.f32\" and \"{dir}/./a.f32\" are the same file"},
    {"SeriesFrameOverTheViewsFile",
     {"-o", "{dir}/a.png", "--raw", "{dir}/v.txt", "--views", "{dir}/v-001.txt"},
     1,
     "the output \"{dir}/v-001.txt\" is the input \"{dir}/v-001.txt\""},
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

// Every case runs against the same small folder. The inputs are written first, then the folder is
// recorded, then the tool runs, so the second snapshot differs if the refused run left, changed or
// removed something.
TEST_P(RefusalTest, PrintsItsMessageExitsAndWritesNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 6, 5, 4, Lumpy);
    std::ofstream(dir / "v.txt") << "10,0\n20,0\n";
    // Two lines make two views, so a series from this file has a frame 1, whose raw output name
    // can collide with this very file.
    std::ofstream(dir / "v-001.txt") << "1,0\n2,0\n";
    std::vector<std::string> args = {volume.string()};
    for (const std::string& arg : c.args) {
        args.push_back(WithDir(arg, dir.path()));
    }
    // Taken after the inputs are written; earlier, they would count as changes made by the tool.
    const FolderSnapshot before = SnapshotFolder(dir.path());
    const ChildResult run = RunRender(args);
    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    if (!c.message.empty()) {
        // The message goes through WithDir just like the arguments did, so both name the same
        // temporary folder. The whole of standard error is compared, so an extra line fails too.
        EXPECT_EQ(run.err, "orvane-render: " + WithDir(c.message, dir.path()) + "\n");
    } else { // a message that depends on the folder's name
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the text begins with this prefix.
        EXPECT_EQ(run.err.rfind("orvane-render: \"", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("is a folder, not a views file\n"), std::string::npos) << run.err;
    }
    // Matters most for the rows that use "-" as an output: the refusal has to come before the
    // first image byte.
    EXPECT_EQ(run.out, "");
    const FolderSnapshot after = SnapshotFolder(dir.path());
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(Combinations, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& param) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and made of letters, digits or underscores.
                             return std::string(param.param.label);
                         });

// Writes the same slice as TIFF and as raw floats in one run and compares them bit for bit, then
// checks that a .f32 name given to -o yields the raw file as well.
TEST(BatchOutputTest, TiffFloatsEqualTheRawFloats) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    // The second name covers both the longer extension and capitals. Both rounds overwrite t.f32
    // with the same drag.
    for (const char* name : {"t.tif", "T.TIFF"}) {
        const ChildResult run = RunRender({volume.string(), "-o", (dir / name).string(), "--raw",
                                           (dir / "t.f32").string(), "--drag", "33,-12"});
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        const FloatTiff tiff = ReadFloatTiff(dir / name);
        // A volume of 20 by 12 by 9 gives a 32 by 32 image, not one of the volume's own size.
        EXPECT_EQ(tiff.width, 32u);
        EXPECT_EQ(tiff.height, 32u);
        const std::vector<float> raw = RawFloats(dir / "t.f32");
        // The sizes have to match before the memcmp below, which reads raw.size() floats from both
        // buffers.
        ASSERT_EQ(tiff.values.size(), raw.size());
        // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, and a
        // NaN equals an identical NaN.
        EXPECT_EQ(std::memcmp(tiff.values.data(), raw.data(), raw.size() * sizeof(float)), 0);
        EXPECT_EQ(tiff.description, "lumpy.dat; drags 33,-12; real parts of the slice");
    }
    // -o with .f32 writes what --raw writes.
    ASSERT_EQ(
        RunRender({volume.string(), "-o", (dir / "o.f32").string(), "--drag", "33,-12"}).exitCode,
        0);
    // t.f32 is what the last round of the loop left behind, so the run above must keep the same
    // volume and drag for the files to match.
    EXPECT_EQ(FileBytes(dir / "o.f32"), FileBytes(dir / "t.f32"));
}

// One command line and the text chunks its image must carry. The image field is separate from the
// -o name because a series numbers its files: out.png becomes out-001.png for frame 1.
struct TextCase {
    const char* label;
    std::vector<std::string> args; // after the volume and -o {dir}/out.png
    const char* image;             // the file whose chunks are read, in {dir}
    std::string view;
    // The contrast text; "{e}" is the chosen exponent, "{e-2}" two steps brighter.
    std::string contrast;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

// A brighter step lowers the exponent: with a chosen exponent of 9, two steps brighter reads
// "exposure shift 7 (the first image's 9, 2 steps brighter)". Four turntable frames are 90 degrees
// apart, so frame 1 is the drag 90,0. A views file counts as a series even with one line, hence
// out-000.png in the last row.
const TextCase kTexts[] = {
    {"DefaultView", {}, "out.png", "default view", "exposure shift {e}"},
    {"Drags",
     {"--drag", "-7,12", "--drag", "0,-45"},
     "out.png",
     "drags -7,12 0,-45",
     "exposure shift {e}"},
    {"PresetAndSteps",
     {"--view", "left", "--exposure-step", "2"},
     "out.png",
     "view left",
     "exposure shift {e-2} (the first image's {e}, 2 steps brighter)"},
    {"WindowInverted",
     {"--window", "-10,1500.5", "--invert"},
     "out.png",
     "default view",
     "window -10,1500.5, inverted"},
    {"TurntableFrame", {"--turntable", "4"}, "out-001.png", "drags 90,0", "exposure shift {e}"},
    {"Angles",
     {"--views", "{dir}/a.txt", "--angles"},
     "out-000.png",
     "yaw 30, pitch -10",
     "exposure shift {e}"},
};

class PngTextTest : public ::testing::TestWithParam<TextCase> {};

// Fills the marks in the expected contrast text with the exponent found in process, then compares
// the complete set of text chunks.
TEST_P(PngTextTest, NamesTheVolumeTheViewTheContrastAndTheProgram) {
    const TextCase& c = GetParam();
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    // Only the row with --angles reads this file; its single line is the yaw 30 and pitch -10
    // expected there.
    std::ofstream(dir / "a.txt") << "30,-10\n";
    std::vector<std::string> args = {volume.string(), "-o", (dir / "out.png").string()};
    for (const std::string& arg : c.args) {
        args.push_back(WithDir(arg, dir.path()));
    }
    const ChildResult run = RunRender(args);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const std::int32_t chosen = ChosenExposure(volume);
    std::string contrast = c.contrast;
    // The marks can be replaced in either order, because "{e}" with its closing brace does not
    // occur inside "{e-2}". A text without a mark, such as the one for a window, passes through
    // unchanged.
    for (const auto& [mark, value] :
         {std::pair{std::string("{e}"), chosen}, std::pair{std::string("{e-2}"), chosen - 2}}) {
        for (auto at = contrast.find(mark); at != std::string::npos; at = contrast.find(mark)) {
            contrast.replace(at, mark.size(), std::to_string(value));
        }
    }
    const auto texts = PngTexts(dir / c.image);
    // Compares the whole map, so a missing chunk and an unexpected extra one both fail. The
    // program's version is part of the text and has to be changed here along with it.
    EXPECT_EQ(texts, (std::map<std::string, std::string>{{"Software", "orvane-render 1.0.0.1"},
                                                         {"Source", "lumpy.dat"},
                                                         {"View", c.view},
                                                         {"Contrast", contrast}}));
}

INSTANTIATE_TEST_SUITE_P(Views, PngTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& param) {
                             return std::string(param.param.label);
                         });

// File names are plain bytes on Linux and need not be valid UTF-8, while the text chunk must be.
// The bytes 0xFF and 0xFE never occur in UTF-8, so each is replaced on its own and two of them
// give two replacement characters.
TEST(BatchOutputTest, VolumeNamesThatAreNotAsciiReachTheTextChunkAsUtf8) {
    TempDir dir;
    const struct {
        std::string name;
        std::string source;
    } cases[] = {
        {"k\xC3\xB6pf.dat", "k\xC3\xB6pf.dat"},                 // UTF-8 as it is
        {"bad\xFF\xFE.dat", "bad\xEF\xBF\xBD\xEF\xBF\xBD.dat"}, // each stray byte a U+FFFD
    };
    for (const auto& c : cases) {
        const auto volume = WriteVolume(dir / c.name, 4, 4, 4, Lumpy);
        // Both rounds write n.png, so a failed run has to stop the test here; otherwise the image
        // from the round before would be read.
        ASSERT_EQ(RunRender({volume.string(), "-o", (dir / "n.png").string()}).exitCode, 0);
        EXPECT_EQ(PngTexts(dir / "n.png")["Source"], c.source);
    }
}

// Runs each set of options twice, once with the image going to a file and once to standard output.
// The raw floats go to a file in both runs, so they can be compared too.
TEST(BatchOutputTest, StandardOutputGetsTheSameBytesAsTheFile) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    const std::vector<std::string> cases[] = {
        {},
        {"--drag", "30,5", "--window", "0,700"},
        {"--view", "bottom", "--auto-contrast", "--invert"},
    };
    for (const auto& extra : cases) {
        std::vector<std::string> toFile = {volume.string(), "-o", (dir / "f.png").string(), "--raw",
                                           (dir / "f.f32").string()};
        std::vector<std::string> toStdout = {volume.string(), "-o", "-", "--raw",
                                             (dir / "s.f32").string()};
        toFile.insert(toFile.end(), extra.begin(), extra.end());
        toStdout.insert(toStdout.end(), extra.begin(), extra.end());
        ASSERT_EQ(RunRender(toFile).exitCode, 0);
        const ChildResult piped = RunRender(toStdout);
        ASSERT_EQ(piped.exitCode, 0) << Describe(piped);
        // Standard error is not a terminal here, and a successful run is expected to leave it
        // empty.
        EXPECT_EQ(piped.err, "");
        const std::vector<std::uint8_t> file = FileBytes(dir / "f.png");
        // The captured output is a string of char, which may be signed. Turning each character
        // into an unsigned byte makes the two comparable: the first byte of a PNG, 0x89, becomes
        // 137 on both sides.
        EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), file);
        EXPECT_EQ(FileBytes(dir / "s.f32"), FileBytes(dir / "f.f32"));
    }
}

// Pins the complete JSON text, including the order of the keys and of the lines.
TEST(BatchOutputTest, OneJsonLinePerWrittenFile) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    // Two frames in two formats make four lines, ordered by frame and, within a frame, image
    // before raw. The given drag comes first in each view, followed by the frame's own turn: 0 for
    // frame 0 and 360 / 2 = 180 for frame 1.
    const ChildResult run =
        RunRender({volume.string(), "-o", (dir / "j.png").string(), "--raw",
                   (dir / "j.f32").string(), "--turntable", "2", "--drag", "0,-30", "--json"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // Times vary; everything else is pinned.
    const std::string lines = std::regex_replace(
        run.out, std::regex("\"(render|encode)_ms\":[0-9]+\\.[0-9]{4}"), "\"$1_ms\":T");
    const std::string e = std::to_string(ChosenExposure(volume));
    // Put into the expected text as it is, which holds as long as the temporary folder's path has
    // no character that JSON must escape.
    const std::string d = dir.path().string();
    EXPECT_EQ(lines, "{\"path\":\"" + d +
                         "/j-000.png\",\"format\":\"png\",\"frame\":0,\"view\":{\"drags\":"
                         "[[0,-30],[0,0]]},\"exposure\":" +
                         e +
                         ",\"invert\":false,\"render_ms\":T,"
                         "\"encode_ms\":T}\n"
                         "{\"path\":\"" +
                         d +
                         "/j-000.f32\",\"format\":\"f32\",\"frame\":0,\"view\":{\"drags\":"
                         "[[0,-30],[0,0]]},\"exposure\":" +
                         e +
                         ",\"invert\":false,\"render_ms\":T,"
                         "\"encode_ms\":T}\n"
                         "{\"path\":\"" +
                         d +
                         "/j-001.png\",\"format\":\"png\",\"frame\":1,\"view\":{\"drags\":"
                         "[[0,-30],[180,0]]},\"exposure\":" +
                         e +
                         ",\"invert\":false,\"render_ms\":T,"
                         "\"encode_ms\":T}\n"
                         "{\"path\":\"" +
                         d +
                         "/j-001.f32\",\"format\":\"f32\",\"frame\":1,\"view\":{\"drags\":"
                         "[[0,-30],[180,0]]},\"exposure\":" +
                         e +
                         ",\"invert\":false,\"render_ms\":T,"
                         "\"encode_ms\":T}\n");
    EXPECT_EQ(run.err, "");

    // With a window the line has "window" in place of "exposure", and with no drag and no
    // turntable the list of drags is empty.
    const ChildResult windowed = RunRender({volume.string(), "-o", (dir / "w.tif").string(),
                                            "--window", "-1,2.5", "--invert", "--json"});
    ASSERT_EQ(windowed.exitCode, 0) << Describe(windowed);
    EXPECT_EQ(std::regex_replace(windowed.out,
                                 std::regex("\"(render|encode)_ms\":[0-9]+\\.[0-9]{4}"),
                                 "\"$1_ms\":T"),
              "{\"path\":\"" + d +
                  "/w.tif\",\"format\":\"tiff\",\"frame\":0,\"view\":{\"drags\":"
                  "[]},\"window\":[-1,2.5],\"invert\":true,\"render_ms\":T,\"encode_ms\":T}\n");
}

// The contrast and preset options against the renderer's own controls, in process.
struct ControlCase {
    const char* label;
    // Appended after the volume and the -o name.
    std::vector<std::string> args;
    std::function<void(CSpectrumRenderer&)> apply; // after OpenVolume
};

void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.label;
}

// Each function repeats in process what its options ask for, and the order of the calls is part of
// the expectation. Auto contrast comes after the turn, although its option stands before --drag,
// because it is to fit the turned view. The preset is rendered before the drag turns it further.
const ControlCase kControls[] = {
    {"WindowInverted",
     {"--window", "100,900", "--invert", "--drag", "20,-10"},
     [](CSpectrumRenderer& r) {
         r.SetDisplayWindow(DisplayWindow{100.0f, 900.0f});
         r.SetInvert(true);
         r.Turn(20.0f, -10.0f);
     }},
    {"BrighterByOne", {"--exposure-step", "1"}, [](CSpectrumRenderer& r) { r.StepExposure(1); }},
    {"DarkerByThree",
     {"--exposure-step", "-3", "--drag", "40,0"},
     [](CSpectrumRenderer& r) {
         r.StepExposure(-3);
         r.Turn(40.0f, 0.0f);
     }},
    {"AutoContrastOfTheView",
     {"--auto-contrast", "--drag", "15,25"},
     [](CSpectrumRenderer& r) {
         r.Turn(15.0f, 25.0f);
         r.AutoContrast();
     }},
    {"PresetThenDrag",
     {"--view", "right", "--drag", "0,10"},
     [](CSpectrumRenderer& r) {
         r.SetPresetView(ViewPreset::Right);
         r.RenderSlice();
         r.Turn(0.0f, 10.0f);
     }},
};

class ControlTest : public ::testing::TestWithParam<ControlCase> {};

// Renders once through the tool and once in process, then compares the two images pixel by pixel.
TEST_P(ControlTest, EqualsTheRenderersOwnControls) {
    const ControlCase& c = GetParam();
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    std::vector<std::string> args = {volume.string(), "-o", (dir / "c.png").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult run = RunRender(args);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);

    CSpectrumRenderer renderer;
    renderer.OpenVolume(volume);
    c.apply(renderer);
    const int n = renderer.m_imageWidth;
    const GreyPixels png = ReadGreyPixels(dir / "c.png");
    ASSERT_EQ(png.width, n);
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            // The renderer keeps its rows bottom first with three bytes per pixel, while the PNG
            // has them top first with one. For an image 32 wide, PNG row 0, column 5 is checked
            // against image row 31, byte 3 * (31 * 32 + 5) = 2991. Only the first of the three
            // bytes is compared.
            const auto imageRow = static_cast<std::size_t>(n - 1 - row);
            ASSERT_EQ(png.rows[static_cast<std::size_t>(row * n + column)],
                      renderer.m_image[3 * (imageRow * static_cast<std::size_t>(n) + column)])
                << "row " << row << " column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ControlTest, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& param) {
                             return std::string(param.param.label);
                         });

// --angles yaw,pitch: the frame's direction reads back as those angles.
TEST(BatchOutputTest, AnglesReadBackAsTheViewDirection) {
    // Yaw -180 and 180 are the same direction and could read back as either, so the last pair
    // stays 0.001 degrees inside. Pitch stops at 89, because straight up or down the yaw has no
    // meaning.
    const std::pair<float, float> angles[] = {{0, 0},    {30, 10},    {-120, -45},
                                              {179, 89}, {90, -0.5f}, {-180.0f + 1e-3f, 60}};
    CSpectrumRenderer renderer; // no volume: the frame alone turns
    // One renderer serves all pairs, so each must give its full direction whatever view came
    // before it.
    for (const auto& [yaw, pitch] : angles) {
        FrameView view;
        view.angles = std::pair{yaw, pitch};
        RenderFrame(renderer, view, true);
        const ViewAngles direction = renderer.ViewDirection();
        EXPECT_NEAR(direction.azimuth, yaw, 1e-3) << yaw << "," << pitch;
        EXPECT_NEAR(direction.elevation, pitch, 1e-3) << yaw << "," << pitch;
    }
}

} // namespace

namespace {

// --quality and --wide: every frame of a series as the renderer forms it in that mode.
TEST(BatchOutputTest, QualityModeAndWideFieldReachEveryFrame) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    const ChildResult run = RunRender({volume.string(), "-o", (dir / "q.png").string(), "--quality",
                                       "--wide", "--turntable", "3"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    CSpectrumRenderer renderer;
    // Mode and field are set before the volume is opened, so that the first image, from which the
    // exposure is chosen, is already formed with them.
    renderer.SetRenderMode(RenderMode::Quality);
    renderer.SetWideField(true);
    renderer.OpenVolume(volume);
    for (int k = 0; k < 3; ++k) {
        // Each frame is turned from the starting view, by 0, 120 and 240 degrees. Without the
        // reset the turns would add up, and frame 2 would end at 360.
        renderer.ResetView();
        renderer.Turn(static_cast<float>(120 * k), 0.0f);
        const int width = renderer.m_imageWidth;
        const int height = renderer.m_imageHeight;
        EXPECT_EQ(width, 48) << "1.5 times the 32-cube";
        // The two fixed zeros give the three-digit frame number only while k is a single digit.
        const GreyPixels png = ReadGreyPixels(dir / ("q-00" + std::to_string(k) + ".png"));
        ASSERT_EQ(png.width, width);
        ASSERT_EQ(png.height, height);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // The same flip as in the control test: with 48 rows, PNG row 0 is image row 47.
                const auto imageRow = static_cast<std::size_t>(height - 1 - row);
                ASSERT_EQ(png.rows[static_cast<std::size_t>(row * width + column)],
                          renderer.m_image[3 * (imageRow * static_cast<std::size_t>(width) +
                                                static_cast<std::size_t>(column))])
                    << "frame " << k << " row " << row << " column " << column;
            }
        }
    }
}

} // namespace

namespace {

// What orvane-render writes to a terminal on its standard error.
std::string TerminalErrors(const std::vector<std::string>& args) {
    // The tool gets the slave end as its standard error and so sees a terminal, while this process
    // reads what was written from the master end.
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(slave, STDERR_FILENO);
        ::close(master);
        ::close(slave);
        // This runs in the child, where only standard error was redirected. ExecProgram comes back
        // only if the program was not started; _exit then ends the child without running the exit
        // handlers or flushing the buffers it inherited from the test.
        std::vector<std::string> words = {ORVANE_RENDER_PATH};
        words.insert(words.end(), args.begin(), args.end());
        ::_exit(ExecProgram(words));
    }
    ::close(slave);
    // This process has closed its own copy of the slave by now. If it had not, a writer would
    // always remain and the loop below would wait forever.
    std::string text;
    char buffer[4096];
    for (;;) { // a pseudo-terminal reports EIO once its last writer has gone
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    // Waiting comes after reading, because a terminal's buffer is small: a child blocked on a full
    // one would never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
}

// Runs the same long series twice, with and without --quiet, each into a folder of its own so that
// the files can be counted separately.
TEST(BatchOutputTest, TheProgressLineIsClearedAndQuietShowsNothing) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "tiny.dat", 2, 2, 2, Lumpy);
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    // A thousand files take their time to reach the disk; whatever of the progress
    // line was drawn meanwhile must be gone at the end.
    const std::string shown = TerminalErrors(
        {volume.string(), "-o", (dir / "a" / "t.png").string(), "--turntable", "1000"});
    // A run that finishes before the line is first drawn shows nothing, and that is accepted too.
    if (!shown.empty()) {
        // The sequence "\r\033[K" returns to the first column and erases to the end of the line.
        // The output must begin with it, and its last four characters must be it again, with
        // nothing drawn after.
        EXPECT_EQ(shown.rfind("\r\033[Korvane-render: ", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
    }
    EXPECT_EQ(TerminalErrors({volume.string(), "-o", (dir / "b" / "t.png").string(), "--turntable",
                              "1000", "--quiet"}),
              "");
    // An exact count also catches leftover temporary files, and the second one shows that --quiet
    // silences the line but not the writing.
    EXPECT_EQ(FolderNames(dir / "a").size(), 1000u);
    EXPECT_EQ(FolderNames(dir / "b").size(), 1000u);
}

} // namespace
