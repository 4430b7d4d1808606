// The bash completion as bash runs it: the function that `complete` registered for each
// program, called with the words typed so far, against a folder of files of several
// kinds. Options come from the program's --help, views are names orvane-render
// accepts, and files are offered by what the word before takes.

#include "InstallTesting.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path kScript = fs::path(ORVANE_SOURCE_DIR) / "packaging/completion/orvane.bash";

// Loads the script as bash-completion would, then calls the function registered for
// the program named by the first word, as bash does: the command, the current word and
// the one before. Prints what it offers, one per line.
const char* const kDriver = R"(
source "$1" || exit 1
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
spec=$(complete -p "${1##*/}") || exit 1
function=${spec#*-F }
function=${function%% *}
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

std::set<std::string> Complete(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{"-c", kDriver, "completion", kScript.string()};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const ChildResult run = RunTool(ORVANE_TEST_BASH, arguments);
    EXPECT_TRUE(run.exited && run.exitCode == 0) << Describe(run);
    std::set<std::string> offered;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            offered.insert(line);
        }
    }
    return offered;
}

// A folder of volumes, images and other files, and a DICOM series' folder.
class Completion : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"head.dat", "head.NII.GZ", "scan.nrrd", "notes.txt", "view.png",
                                 "slice.F32", "views.txt"}) {
            WriteText(m_folder / name, "");
        }
        fs::create_directory(m_folder / "series");
    }
    std::string In(const std::string& name) const { return (m_folder / name).string(); }

    TempDir m_folder;
};

struct CompletionCase {
    const char* what;
    bool viewer; // the words after orvane instead of orvane-render
    std::vector<std::string> words;
    std::vector<std::string> offered; // "@" stands for the folder
};

const CompletionCase kCases[] = {
    {"options by their start", false, {"--vi"}, {"--view", "--views"}},
    {"the views by their start", false, {"--view", "b"}, {"back", "bottom"}},
    {"every view", false, {"--view", ""}, {"front", "back", "left", "right", "top", "bottom"}},
    {"volumes and folders",
     false,
     {"@/"},
     {"@/head.dat", "@/head.NII.GZ", "@/scan.nrrd", "@/series"}},
    {"images after -o", false, {"v.dat", "-o", "@/"}, {"@/view.png", "@/slice.F32", "@/series"}},
    {"raw slices after --raw", false, {"v.dat", "--raw", "@/"}, {"@/slice.F32", "@/series"}},
    {"any file after --views", false, {"v.dat", "--views", "@/v"}, {"@/view.png", "@/views.txt"}},
    {"no file after an option's number", false, {"v.dat", "--threads", ""}, {}},
    {"the viewer's volumes",
     true,
     {"@/"},
     {"@/head.dat", "@/head.NII.GZ", "@/scan.nrrd", "@/series"}},
    {"the viewer's options", true, {"--v"}, {"--version"}},
};

std::string InFolder(const std::string& word, const std::string& folder) {
    return word.rfind('@', 0) == 0 ? folder + word.substr(1) : word;
}

TEST_F(Completion, OffersWhatTheWordBeforeTakes) {
    for (const CompletionCase& c : kCases) {
        if (c.viewer && *ORVANE_VIEWER_PATH == '\0') {
            continue;
        }
        SCOPED_TRACE(c.what);
        std::vector<std::string> words{c.viewer ? ORVANE_VIEWER_PATH : ORVANE_RENDER_PATH};
        std::set<std::string> expected;
        for (const std::string& word : c.words) {
            words.push_back(InFolder(word, m_folder.path().string()));
        }
        for (const std::string& word : c.offered) {
            expected.insert(InFolder(word, m_folder.path().string()));
        }
        EXPECT_EQ(Complete(words), expected);
    }
}

TEST(CompletionOptions, AreThoseOfTheHelp) {
    for (const std::string& program : InstalledPrograms()) {
        SCOPED_TRACE(program);
        const std::vector<std::string> options = HelpEntryOptions(program);
        EXPECT_EQ(Complete({program, "-"}), std::set<std::string>(options.begin(), options.end()));
    }
}

TEST(CompletionViews, AreNamesOrvaneRenderAccepts) {
    const std::set<std::string> views = Complete({ORVANE_RENDER_PATH, "--view", ""});
    ASSERT_FALSE(views.empty());
    for (const std::string& view : views) {
        const ChildResult info =
            RunProgram({ORVANE_RENDER_PATH, ORVANE_SAMPLE_VOLUME, "--view", view, "--info"});
        EXPECT_TRUE(info.exited && info.exitCode == 0) << view << ": " << Describe(info);
    }
}

} // namespace
