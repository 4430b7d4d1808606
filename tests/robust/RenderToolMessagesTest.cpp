// What orvane-render says about names and lines from outside: control characters in
// file names, views lines and option values are escaped before they reach the
// terminal, --json names a file that is not UTF-8 by its real bytes, and a closed
// standard input is said to be closed.

#include "tests/robust/ToolRuns.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::int16_t Ramp(int x, int y, int z) {
    return static_cast<std::int16_t>(100 * x + 10 * y + z);
}

std::string WithDir(std::string text, const TempDir& dir) {
    for (auto at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir.path().string());
    }
    return text;
}

struct MessageCase {
    const char* label;
    std::vector<std::string> args; // DIR is the test's folder, holding in.dat
    std::string viewsFile;         // written to DIR/views.txt when not empty
    int exitCode;
    std::string err; // the whole of stderr after "orvane-render: "
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.label;
}

const MessageCase kMessages[] = {
    {"EscapeSequenceInTheVolumeName",
     {"DIR/\x1b[31mred.dat", "-o", "DIR/x.png"},
     "",
     1,
     "\"\\e[31mred.dat\" cannot be opened: No such file or directory"},
    {"BytesThatAreNotUtf8InTheVolumeName",
     {"DIR/caf\xe9\x9b.dat", "-o", "DIR/x.png"},
     "",
     1,
     "\"caf\\xE9\\x9B.dat\" cannot be opened: No such file or directory"},
    {"ControlCharactersInTheOutputName",
     {"DIR/in.dat", "-o", "DIR/missing/\x1b[2J\x07\n.png"},
     "",
     1,
     "\"DIR/missing/\\e[2J\\x07\\n.png\" cannot be written: No such file or directory"},
    {"AC1ControlInAnOptionValue",
     {"DIR/in.dat", "-o", "DIR/x.png", "--drag", std::string("\xc2\x9b") + "1,2"},
     "",
     2,
     "--drag needs two numbers as DX,DY, not \"\\u009B1,2\" (see --help)"},
    {"ATitleSequenceInAViewsLine",
     {"DIR/in.dat", "-o", "DIR/x.png", "--views", "DIR/views.txt"},
     "\x1b]0;owned\x07"
     "1,2\n",
     1,
     "\"views.txt\" line 1: needs two numbers as DX,DY, not \"\\e]0;owned\\x071,2\""},
    {"AnEscapeInTheViewsFileName",
     {"DIR/in.dat", "-o", "DIR/x.png", "--views", "DIR/\x1b[1mviews.txt"},
     "",
     1,
     "\"\\e[1mviews.txt\" cannot be opened: No such file or directory"},
};

class RenderToolMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RenderToolMessageTest, EscapesWhatCameFromOutside) {
    const MessageCase& c = GetParam();
    TempDir dir;
    WriteVolume(dir / "in.dat", 5, 4, 3, Ramp);
    if (!c.viewsFile.empty()) {
        std::ofstream(dir / "views.txt", std::ios::binary) << c.viewsFile;
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(WithDir(arg, dir));
    }
    const ChildResult run = RunRenderTool(args);
    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_EQ(run.err, "orvane-render: " + WithDir(c.err, dir) + "\n");
    for (const char c0 : run.err.substr(0, run.err.size() - 1)) {
        const auto byte = static_cast<unsigned char>(c0);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << static_cast<int>(byte);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RenderToolMessageTest, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                             return std::string(param.param.label);
                         });

// The path of --json names the file that was written: a byte NN that is no UTF-8 is
// the surrogate U+DCNN, from which the name's bytes come back.
TEST(RenderToolJsonTest, APathThatIsNotUtf8NamesTheRealFile) {
    const struct {
        const char* name;   // as written on the disk
        const char* inJson; // the JSON string's contents
    } cases[] = {
        {"caf\xe9.png", "caf\\udce9.png"},
        {"\xff\xfe.png", "\\udcff\\udcfe.png"},
        {"k\xc3\xb6pf.png", "k\xc3\xb6pf.png"}, // valid UTF-8 stays as it is
        {"cut\xe2\x82.png", "cut\\udce2\\udc82.png"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteVolume(dir / "in.dat", 5, 4, 3, Ramp);
        const std::string target = (dir / c.name).string();
        const ChildResult run = RunRenderTool({(dir / "in.dat").string(), "-o", target, "--json"});
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(std::filesystem::exists(target)) << c.inJson;
        const std::string expected =
            "{\"path\":\"" + dir.path().string() + "/" + c.inJson + "\",\"format\":\"png\"";
        EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    }
}

TEST(RenderToolViewsTest, StandardInputClosedIsSaidToBeClosed) {
    TempDir dir;
    WriteVolume(dir / "in.dat", 5, 4, 3, Ramp);
    const ChildResult run = RunRenderToolWithoutStandardInput(
        {(dir / "in.dat").string(), "-o", (dir / "x.png").string(), "--views", "-"});
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_EQ(run.err,
              "orvane-render: --views - reads the views from standard input, which is closed\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x-000.png"));
}

} // namespace
