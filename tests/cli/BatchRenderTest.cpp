// orvane-render's frame series end to end: each frame against a single run given that
// frame's view alone (the same bytes), views files good and bad, every refused
// combination, the float formats against each other, the text chunks, standard output
// and the JSON lines.

#include "tests/cli/BatchFiles.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each axis enters the value in its own way (linear in x, square in y, falling in z, plus a step
// that repeats every 5), so a swapped or mirrored axis changes the picture. Lumpy(2, 1, 0) is 80 +
// 7 - 0 + 2 * 90 = 267. Over the 20 × 12 × 9 volume the largest value is 1967, well inside 16
// bits.
std::int16_t Lumpy(int x, int y, int z) {
    return static_cast<std::int16_t>(40 * x + 7 * y * y - 3 * z + ((x * y + z) % 5) * 90);
}

// Three different side lengths, so that mixed-up dimensions show in the image. The file lies
// directly in `dir`, beside the output folders the tests list and not inside them.
std::filesystem::path LumpyVolume(const TempDir& dir) {
    return WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
}

// A float as a command-line word that reads back as the same float.
std::string Word(float value) {
    // The longest text %.9g gives for a finite float is about 15 characters, such as
    // -1.23456789e-38, so 32 leaves room.
    char text[32];
    // Nine significant digits are enough to bring any finite float back unchanged. The float
    // nearest 360/7 becomes 51.4285698; with fewer digits the single run could turn by a slightly
    // different angle and the byte comparison would fail.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The frame number as it stands in output names, padded to three digits: 7 gives "007", 42 gives
// "042".
std::string Frame(int k) {
    const std::string number = std::to_string(k);
    // The size is unsigned, so 3 - size would wrap to a huge count for four digits or more; the
    // test on the size gives such numbers no padding.
    return std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

// Takes `a` by value and appends to that copy, so a caller's own list stays as it was. The order
// matters: what is in `b` comes later on the command line.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One --turntable series; the test derives the expected file names and the drag of each frame from
// these fields.
struct TurntableCase {
    const char* label;
    std::vector<std::string> extra; // applies to the series and to each single run
    int frames;
    // Turns about x, asked for as "7,x" instead of "7"; the matching single drag is then 0,DY
    // instead of DX,0.
    bool aboutX;
    // Without the dot; it goes into the -o path of the series and of the single runs alike.
    const char* extension;
};

// GoogleTest finds this by argument lookup and prints the label for a failing case instead of the
// bytes of the struct.
void PrintTo(const TurntableCase& c, std::ostream* os) {
    *os << c.label;
}

// Sevenths give angles that no float holds exactly, and the single frame checks that a series of
// one still gets a numbered name, turn-000.png.
const TurntableCase kTurntables[] = {
    {"AfterADrag", {"--drag", "5,-3"}, 8, false, "png"},
    {"AboutXInSevenths", {}, 7, true, "png"},
    {"FromAPresetAsTiff", {"--view", "top"}, 3, false, "tif"},
    {"WindowedAndInverted", {"--window", "0,900", "--invert"}, 4, false, "png"},
    {"ExposureStepAfterTwoDrags",
     {"--exposure-step", "-1", "--drag", "0,20", "--drag", "-4,1"},
     5,
     true,
     "png"},
    {"OneFrame", {"--drag", "12,7"}, 1, false, "png"},
};

class TurntableTest : public ::testing::TestWithParam<TurntableCase> {};

TEST_P(TurntableTest, EveryFrameEqualsASingleRunWithItsDrag) {
    const TurntableCase& c = GetParam();
    TempDir dir;
    const std::string volume = LumpyVolume(dir).string();
    // The series has a folder to itself, so that listing it shows exactly what the run wrote.
    std::filesystem::create_directory(dir / "series");
    const std::string extension = c.extension;
    const std::string turntable = std::to_string(c.frames) + (c.aboutX ? ",x" : "");
    const ChildResult series =
        RunRender(Concat({volume, "-o", (dir / "series" / ("turn." + extension)).string(), "--raw",
                          (dir / "series" / "turn.f32").string(), "--turntable", turntable},
                         c.extra));
    ASSERT_EQ(series.exitCode, 0) << Describe(series);
    EXPECT_EQ(series.err, "");
    EXPECT_EQ(series.out, "");

    // Two files a frame, the image and the raw floats. The comparison below goes by position,
    // hence the sort.
    std::vector<std::string> expectedNames;
    for (int k = 0; k < c.frames; ++k) {
        expectedNames.push_back("turn-" + Frame(k) + ".f32");
        expectedNames.push_back("turn-" + Frame(k) + "." + extension);
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(FolderNames(dir / "series"), expectedNames);

    for (int k = 0; k < c.frames; ++k) {
        // Multiplied before dividing, in double, and rounded to float once at the end: frame 3 of
        // 8 is 360 * 3 / 8 = 135 degrees. There is no frame at 360, which would repeat frame 0.
        const auto degrees = static_cast<float>(360.0 * k / c.frames);
        const std::string drag = c.aboutX ? "0," + Word(degrees) : Word(degrees) + ",0";
        // The frame's drag goes after the extra arguments, since a turn made after other drags
        // differs in general from one made before them. Each pass overwrites the same single.*
        // files, so the exit code is asserted before they are read.
        const ChildResult single =
            RunRender(Concat(Concat({volume, "-o", (dir / ("single." + extension)).string(),
                                     "--raw", (dir / "single.f32").string()},
                                    c.extra),
                             {"--drag", drag}));
        ASSERT_EQ(single.exitCode, 0) << Describe(single);
        const std::string frame = "turn-" + Frame(k);
        std::string image = frame;
        image += '.';
        image += extension;
        // Equal bytes, not just equal pixels: nothing that differs between the two runs, such as
        // the name of the output, may get into the file.
        EXPECT_EQ(FileBytes(dir / "series" / image), FileBytes(dir / ("single." + extension)))
            << frame << " against --drag " << drag;
        EXPECT_EQ(FileBytes(dir / "series" / (frame + ".f32")), FileBytes(dir / "single.f32"))
            << frame << " against --drag " << drag;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TurntableTest, ::testing::ValuesIn(kTurntables),
                         [](const ::testing::TestParamInfo<TurntableCase>& param) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and made of letters and digits.
                             return std::string(param.param.label);
                         });

// Either `singleRuns` or `error` is filled: an empty error means that the run must succeed with
// one image per entry of `singleRuns`.
struct ViewsCase {
    const char* label;
    std::string content;
    // Adds --angles, which makes the tool read each line as yaw,pitch; its error messages then
    // name those instead of DX,DY.
    bool angles;
    std::vector<std::string> singleRuns; // per frame, the arguments of its single run
    // Given here without the leading "orvane-render: ", which the test puts in front.
    std::string error;                   // when set: the whole of stderr, and exit 1
};

void PrintTo(const ViewsCase& c, std::ostream* os) {
    *os << c.label;
}

const ViewsCase kViewsFiles[] = {
    {"TwoDrags", "10,0\n-20,5.5\n", false, {"10,0", "-20,5.5"}, ""},
    {"BlankLinesCommentsSpacesAndCrLf",
     "\n  # a comment\n 10 , -5 \r\n\n\t30,2\n",
     false,
     {"10,-5", "30,2"},
     ""},
    {"NoFinalLineEnd", "7,8", false, {"7,8"}, ""},
    {"Angles", "30,10\n-120,-45\n", true, {"30,10", "-120,-45"}, ""},
    {"OneNumber",
     "10,0\n\n12\n",
     false,
     {},
     "\"views.txt\" line 3: needs two numbers as DX,DY, not \"12\"\n"},
    {"ThreeNumbers",
     "10,0,5\n",
     false,
     {},
     "\"views.txt\" line 1: needs two numbers as DX,DY, not \"10,0,5\"\n"},
    {"Words",
     "# header\nleft,right\n",
     false,
     {},
     "\"views.txt\" line 2: needs two numbers as DX,DY, not \"left,right\"\n"},
    {"NotANumber",
     "1,2\nnan,0\n",
     false,
     {},
     "\"views.txt\" line 2: needs two numbers as DX,DY, not \"nan,0\"\n"},
    {"AnglesMalformed",
     "30;10\n",
     true,
     {},
     "\"views.txt\" line 1: needs two numbers as yaw,pitch, not \"30;10\"\n"},
    {"ControlCharacters",
     "1,2\x01\n",
     false,
     {},
     "\"views.txt\" line 1: needs two numbers as DX,DY, not \"1,2\\x01\"\n"},
    {"Empty", "", false, {}, "\"views.txt\" holds no views (one DX,DY per line)\n"},
    {"OnlyComments",
     "\n# nothing\n   \n",
     false,
     {},
     "\"views.txt\" holds no views (one DX,DY per line)\n"},
    {"LongLine",
     "1,2\n" + std::string(1001, '1') + ",0\n",
     false,
     {},
     "\"views.txt\" line 2: longer than 1000 characters\n"},
};

class ViewsFileTest : public ::testing::TestWithParam<ViewsCase> {};

TEST_P(ViewsFileTest, OneFramePerViewOrAnErrorNamingTheLineAndNoOutputs) {
    const ViewsCase& c = GetParam();
    TempDir dir;
    const std::string volume = LumpyVolume(dir).string();
    std::filesystem::create_directory(dir / "series");
    // Binary keeps the \r\n of the content as written. The unnamed stream closes at the end of the
    // statement, so the file is complete before the tool reads it.
    std::ofstream(dir / "views.txt", std::ios::binary) << c.content;
    std::vector<std::string> args = {volume, "-o", (dir / "series" / "view.png").string(),
                                     "--views", (dir / "views.txt").string()};
    if (c.angles) {
        args.emplace_back("--angles");
    }
    const ChildResult run = RunRender(args);
    if (!c.error.empty()) {
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_EQ(run.err, "orvane-render: " + c.error);
        // Several bad files begin with a good view, as "1,2\nnan,0\n" does, and even then no frame
        // may be left behind.
        EXPECT_EQ(FolderNames(dir / "series"), std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    // Asserted first, because the loop below reads one file per expected view.
    ASSERT_EQ(FolderNames(dir / "series").size(), c.singleRuns.size());
    for (std::size_t k = 0; k < c.singleRuns.size(); ++k) {
        std::vector<std::string> single = {volume, "-o", (dir / "single.png").string()};
        if (c.angles) { // a views file of its one line
            std::ofstream(dir / "one.txt") << c.singleRuns[k] << "\n";
            single = {volume,
                      "-o",
                      (dir / "single.png").string(),
                      "--views",
                      (dir / "one.txt").string(),
                      "--angles"};
        } else {
            single.insert(single.end(), {"--drag", c.singleRuns[k]});
        }
        ASSERT_EQ(RunRender(single).exitCode, 0);
        // A views file numbers its output even when it holds one view, while a --drag run writes
        // the name it was given.
        const auto singleImage = dir / (c.angles ? "single-000.png" : "single.png");
        EXPECT_EQ(FileBytes(dir / "series" / ("view-" + Frame(static_cast<int>(k)) + ".png")),
                  FileBytes(singleImage))
            << "frame " << k << " against " << c.singleRuns[k];
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, ViewsFileTest, ::testing::ValuesIn(kViewsFiles),
                         [](const ::testing::TestParamInfo<ViewsCase>& param) {
                             return std::string(param.param.label);
                         });

// A plain test can share the suite's name because the parameterised one is registered as
// Contents/ViewsFileTest. The 2 × 2 × 2 volume keeps a thousand frames cheap.
TEST(ViewsFileTest, StandardInputAndTheViewsLimit) {
    TempDir dir;
    const std::string volume = WriteVolume(dir / "tiny.dat", 2, 2, 2, Lumpy).string();
    std::filesystem::create_directory(dir / "out");
    std::ofstream(dir / "views.txt") << "10,0\n20,0\n";
    // "-" stands for standard input, which the last argument of RunRender supplies from a file.
    const ChildResult piped = RunRender(
        {volume, "-o", (dir / "out" / "v.png").string(), "--views", "-"}, dir / "views.txt");
    ASSERT_EQ(piped.exitCode, 0) << Describe(piped);
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"v-000.png", "v-001.png"}));

    std::ofstream(dir / "bad.txt") << "10,0\n20\n";
    const ChildResult bad = RunRender(
        {volume, "-o", (dir / "out" / "w.png").string(), "--views", "-"}, dir / "bad.txt");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err,
              "orvane-render: standard input line 2: needs two numbers as DX,DY, not \"20\"\n");

    // As many views as one run writes files, and one more.
    {
        // The block closes the stream, and so flushes the file, before the tool opens it.
        std::ofstream many(dir / "many.txt");
        for (int k = 0; k < 1000; ++k) {
            many << k << ",0\n";
        }
    }
    std::filesystem::create_directory(dir / "many");
    const ChildResult thousand = RunRender(
        {volume, "-o", (dir / "many" / "m.png").string(), "--views", (dir / "many.txt").string()});
    ASSERT_EQ(thousand.exitCode, 0) << Describe(thousand);
    EXPECT_EQ(FolderNames(dir / "many").size(), 1000u);
    // Numbering starts at 0, so the largest series allowed still fits in three digits.
    EXPECT_EQ(FolderNames(dir / "many").back(), "m-999.png");
    std::ofstream(dir / "many.txt", std::ios::app) << "1000,0\n";
    const ChildResult tooMany = RunRender(
        {volume, "-o", (dir / "out" / "m.png").string(), "--views", (dir / "many.txt").string()});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_EQ(tooMany.err, "orvane-render: \"many.txt\" line 1001: more than 1000 views\n");
    {
        std::ofstream half(dir / "half.txt");
        // 501 views are within the limit on views, but an image and a raw file for each make 1002
        // files; 500 views would make exactly 1000.
        for (int k = 0; k < 501; ++k) {
            half << k << ",0\n";
        }
    }
    const ChildResult withRaw =
        RunRender({volume, "-o", (dir / "out" / "h.png").string(), "--raw",
                   (dir / "out" / "h.f32").string(), "--views", (dir / "half.txt").string()});
    EXPECT_EQ(withRaw.exitCode, 1);
    EXPECT_EQ(withRaw.err, "orvane-render: 501 views with --raw make 1002 files, more than the "
                           "1000 one run writes\n");
    // The folder still holds just the two frames of the first run, so none of the refused runs
    // with outputs here (w, m and h) wrote anything.
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"v-000.png", "v-001.png"}));
}

} // namespace
