// The manual pages as man shows them: rendered at 80 columns without a warning, with
// an entry under OPTIONS for every option that --help lists, every option that --help
// names anywhere, and the sections a user looks for.

#include "InstallTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ManualPage : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (*ORVANE_TEST_MAN == '\0') {
            GTEST_SKIP() << "man is not installed";
        }
    }
    std::string Program() const { return GetParam(); }
    fs::path Page() const {
        return fs::path(ORVANE_MANPAGE_DIR) / (fs::path(Program()).filename().string() + ".1");
    }
    // The page as man shows it; the warnings of the formatter go to stderr.
    ChildResult Rendered() const {
        return RunTool(ORVANE_TEST_ENV, {"MANWIDTH=80", "LC_ALL=C.UTF-8", ORVANE_TEST_MAN,
                                         "--warnings", "-l", Page().string()});
    }
};

// The lines of one section of rendered text, from its heading to the next.
std::vector<std::string> SectionLines(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    bool inside = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const bool isHeading = !line.empty() && line.front() != ' ';
        if (isHeading) {
            inside = line == heading;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The option names that start entries: the first words of a line, while they are
// options ("-h, --help", "-o OUT the final image" gives -o).
std::vector<std::string> EntryNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        for (std::string word; words >> word && word.front() == '-';) {
            if (word.back() == ',') {
                word.pop_back();
            }
            names.push_back(word);
            if (line.find(word + ",") == std::string::npos) {
                break;
            }
        }
    }
    return names;
}

// Whether `word` stands in `text` as a word of its own, not as part of a longer option.
bool ContainsWord(const std::string& text, const std::string& word) {
    const auto partOfWord = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !partOfWord(text[at - 1])) &&
            (end == text.size() || !partOfWord(text[end]))) {
            return true;
        }
    }
    return false;
}

// The text with the words that the formatter hyphenated at a line end joined again.
std::string Unhyphenated(const std::string& text) {
    const std::string hyphenBreak = "\xE2\x80\x90\n"; // U+2010, then the line end
    std::string joined;
    std::size_t from = 0;
    for (std::size_t at = text.find(hyphenBreak); at != std::string::npos;
         at = text.find(hyphenBreak, from)) {
        joined.append(text, from, at - from);
        from = std::min(text.find_first_not_of(' ', at + hyphenBreak.size()), text.size());
    }
    joined.append(text, from);
    return joined;
}

TEST_P(ManualPage, RendersWithoutWarnings) {
    const ChildResult man = Rendered();
    EXPECT_TRUE(man.exited && man.exitCode == 0) << Describe(man);
    EXPECT_EQ(man.err, "");
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SETTINGS",
                                "ENVIRONMENT", "FILES", "EXIT STATUS", "SEE ALSO"}) {
        EXPECT_FALSE(SectionLines(man.out, heading).empty()) << "no section " << heading;
    }
}

TEST_P(ManualPage, HasAnEntryForEveryOptionOfTheHelp) {
    const std::vector<std::string> entries = EntryNames(SectionLines(Rendered().out, "OPTIONS"));
    for (const std::string& option : HelpEntryOptions(Program())) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), option), entries.end())
            << option << " has no entry under OPTIONS";
    }
}

TEST_P(ManualPage, NamesEveryOptionTheHelpNames) {
    const std::string page = Unhyphenated(Rendered().out);
    for (const std::string& option : HelpMentionedOptions(Program())) {
        EXPECT_TRUE(ContainsWord(page, option)) << option << " is not in the page";
    }
}

std::string ProgramName(const testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).filename().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, testing::ValuesIn(InstalledPrograms()), ProgramName);

} // namespace
