/*
 * Runs the built programs and tools as child processes and turns what they print into values the
 * install tests compare. Both option readers take their text from one --help run and pick options
 * out by regular expression, one line by line, the other over the whole text. Failures are
 * recorded as test failures here, so callers get a plain value back.
 */
#include "InstallTesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

std::vector<std::string> InstalledPrograms() {
    std::vector<std::string> programs{ORVANE_RENDER_PATH};
    if (*ORVANE_VIEWER_PATH != '\0') {
        programs.emplace_back(ORVANE_VIEWER_PATH);
    }
    return programs;
}

namespace {

std::string HelpText(const std::string& program) {
    const ChildResult help = RunProgram({program, "--help"});
    EXPECT_TRUE(help.exited && help.exitCode == 0) << program << ": " << Describe(help);
    return help.out;
}

} // namespace

std::vector<std::string> HelpEntryOptions(const std::string& program) {
    // Two columns in (a continued text is indented further): the names, comma-separated.
    static const std::regex kEntry(R"(^ {1,4}(-[^ ,]+(, -[^ ,]+)*))");
    // Splits a matched entry: "  -h, --help  ..." gives "-h, --help", then "-h" and "--help".
    static const std::regex kName(R"(-[^ ,]+)");
    std::vector<std::string> options;
    std::istringstream lines(HelpText(program));
    for (std::string line; std::getline(lines, line);) {
        std::smatch entry;
        if (!std::regex_search(line, entry, kEntry)) {
            continue;
        }
        // A named copy, because the regex iterators point into it throughout the loop.
        const std::string names = entry[1];
        for (std::sregex_iterator name(names.begin(), names.end(), kName), end; name != end;
             ++name) {
            options.push_back(name->str());
        }
    }
    EXPECT_FALSE(options.empty()) << program << " --help lists no options";
    return options;
}

std::set<std::string> HelpMentionedOptions(const std::string& program) {
    // The first group wants a line start, space or opening mark before the dash, so the hyphen in
    // "comma-separated" starts no option; the second group is the option alone.
    static const std::regex kOption(R"((^|[\s\[|(,])(--?[A-Za-z][A-Za-z0-9-]*))");
    const std::string help = HelpText(program);
    std::set<std::string> options;
    for (std::sregex_iterator match(help.begin(), help.end(), kOption), end; match != end;
         ++match) {
        options.insert((*match)[2].str());
    }
    return options;
}

ChildResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv);
}

void InstallInto(const std::filesystem::path& prefix) {
    const ChildResult install =
        RunTool(ORVANE_CMAKE, {"--install", ORVANE_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_TRUE(install.exited && install.exitCode == 0) << Describe(install);
}

// An unreadable file fails the test but still returns, with empty text, since ASSERT needs a void
// function.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings out write errors that buffering would hide until the stream closes.
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
}
