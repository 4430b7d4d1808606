// The viewer's command lines that print and stop, run as a user would run them but
// with no display at all: each prints what it should, where it should, and ends with
// its status instead of failing to reach a window system.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#ifndef ORVANE_PATH
#error "ORVANE_PATH must name the orvane executable"
#endif

namespace {

struct ProgramCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    // The start of standard output and of standard error; the other stream is empty.
    const char* outStart;
    const char* errStart;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

const char kVersion[] = "Orvane 1.0.0.1\nFileDescription: Orvane MFC Application\n";
const char kUsage[] = "Usage: orvane [options] [file]\n";

const ProgramCase kCases[] = {
    {"Version", {"--version"}, 0, kVersion, ""},
    {"ShortVersion", {"-v"}, 0, kVersion, ""},
    {"Help", {"--help"}, 0, kUsage, ""},
    {"HelpWithTwoFiles", {"--help", "a.dat", "b.dat"}, 0, kUsage, ""},
    {"UnknownOption", {"--frobnicate"}, 2, "", "Unknown option 'frobnicate'.\nUsage: orvane"},
    {"TwoFiles", {"a.dat", "b.dat"}, 2, "", "Give at most one file.\nUsage: orvane"},
};

class CommandLineTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        // No window system to reach, whatever the test runner has.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
    }
};

TEST_P(CommandLineTest, PrintsAndStopsWithoutADisplay) {
    const ProgramCase& c = GetParam();
    std::vector<std::string> argv{ORVANE_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ChildResult run = RunProgram(argv);
    ASSERT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    EXPECT_EQ(run.out.empty(), *c.outStart == '\0') << run.out;
    EXPECT_EQ(run.err.empty(), *c.errStart == '\0') << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
