// The command-line record: what each command line asks for, decided from the
// arguments alone, with no application object and no display.
#include "framework/CommandLineInfo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Shell = CCommandLineInfo::Shell;

// One table drives one parameterised test: each row's arguments are parsed into a fresh
// CCommandLineInfo, whose command, file name, exit status and output are then compared with the
// row. Two expectations are derived from the command instead of being listed: the program goes on
// only for FileNew and FileOpen, and the exit status is 2 for Error and 0 otherwise.
struct CommandLineCase {
    const char* name;
    QStringList arguments; // after the program's name
    Shell shell;
    const char* fileName;
    // The start of what is printed; empty where nothing is.
    const char* outputStart;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

const char kVersion[] = "Orvane 9.8.7.6\n";
const char kUsage[] = "Usage: orvane [options] [file]\n";

// Rows with help, version or an error expect an empty file name even when files were given.
const CommandLineCase kCases[] = {
    {"Nothing", {}, Shell::FileNew, "", ""},
    {"OneFile", {"a.dat"}, Shell::FileOpen, "a.dat", ""},
    {"Help", {"--help"}, Shell::PrintHelp, "", kUsage},
    {"ShortHelp", {"-h"}, Shell::PrintHelp, "", kUsage},
    {"HelpWinsOverFiles", {"--help", "a.dat", "b.dat"}, Shell::PrintHelp, "", kUsage},
    {"Version", {"--version"}, Shell::PrintVersion, "", kVersion},
    {"ShortVersion", {"-v"}, Shell::PrintVersion, "", kVersion},
    {"VersionWinsOverAFile", {"--version", "a.dat"}, Shell::PrintVersion, "", kVersion},
    {"UnknownOption", {"--frobnicate"}, Shell::Error, "", "Unknown option 'frobnicate'.\nUsage:"},
    {"UnknownOptionBeforeHelp", {"-x", "--help"}, Shell::Error, "", "Unknown option 'x'.\nUsage:"},
    {"TwoFiles", {"a.dat", "b.dat"}, Shell::Error, "", "Give at most one file.\nUsage:"},
};

class CommandLineInfoTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineInfoTest, AsksForWhatTheArgumentsSay) {
    const CommandLineCase& c = GetParam();
    CCommandLineInfo info;
    // The program's path comes first, as in argv, and must not be taken for a file. The version is
    // passed in, so the expected text does not depend on the build.
    info.Parse(QStringList{"/usr/bin/orvane"} + c.arguments, QString::fromUtf8(kVersion));
    EXPECT_EQ(info.m_nShellCommand, c.shell);
    EXPECT_EQ(info.m_strFileName.toStdString(), c.fileName);
    const bool stops = c.shell != Shell::FileNew && c.shell != Shell::FileOpen;
    EXPECT_EQ(info.PrintsAndStops(), stops);
    EXPECT_EQ(info.ExitStatus(), c.shell == Shell::Error ? 2 : 0);
    if (stops) {
        EXPECT_TRUE(info.m_output.startsWith(QString::fromUtf8(c.outputStart)))
            << info.m_output.toStdString();
    } else {
        // An empty outputStart would match any text in startsWith, so silence needs a check of its
        // own.
        EXPECT_TRUE(info.m_output.isEmpty()) << info.m_output.toStdString();
    }
    if (c.shell == Shell::Error) {
        // The usage follows the error, naming the program as help does.
        EXPECT_TRUE(info.m_output.contains(QString::fromUtf8(kUsage)))
            << info.m_output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineInfoTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
