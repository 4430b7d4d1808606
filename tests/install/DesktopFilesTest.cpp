// The desktop entry and the AppStream metainfo against their validators, and the MIME
// types the entry opens against a MIME database built from shared-mime-info's types and
// ours: each format the viewer reads maps to a type the entry lists, every listed type
// exists, and .dat volumes are not claimed. Each check is skipped where its tool is not
// installed.

#include "InstallTesting.h"
#include "OrvaneVersion.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path kPackaging = fs::path(ORVANE_SOURCE_DIR) / "packaging";
const fs::path kSharedTypes = "/usr/share/mime/packages/freedesktop.org.xml";

// The values of one key of the desktop entry, split at the semicolons.
std::vector<std::string> DesktopList(const std::string& key) {
    std::istringstream lines(ReadText(kPackaging / "orvane.desktop"));
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) != 0) {
            continue;
        }
        std::istringstream items(line.substr(key.size() + 1));
        for (std::string item; std::getline(items, item, ';');) {
            values.push_back(item);
        }
    }
    return values;
}

TEST(DesktopEntry, ValidatesClean) {
    if (*ORVANE_TEST_DESKTOP_FILE_VALIDATE == '\0') {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    const ChildResult check =
        RunTool(ORVANE_TEST_DESKTOP_FILE_VALIDATE, {(kPackaging / "orvane.desktop").string()});
    EXPECT_TRUE(check.exited && check.exitCode == 0) << Describe(check);
    EXPECT_EQ(check.out + check.err, "") << "hints or warnings";
}

TEST(Metainfo, ValidatesCleanWithTheProjectsVersion) {
    const std::string text = ReadText(ORVANE_METAINFO);
    EXPECT_NE(text.find("<release version=\"" ORVANE_VERSION_STRING "\""), std::string::npos);
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">orvane.desktop</launchable>"),
              std::string::npos);
    if (*ORVANE_TEST_APPSTREAMCLI == '\0') {
        GTEST_SKIP() << "appstreamcli is not installed";
    }
    // Without the network: the screenshot's address is checked for its form only.
    const ChildResult check =
        RunTool(ORVANE_TEST_APPSTREAMCLI, {"validate", "--no-net", "--no-color", ORVANE_METAINFO});
    EXPECT_TRUE(check.exited && check.exitCode == 0) << Describe(check);
    for (const char* level : {"E: ", "W: ", "I: "}) {
        EXPECT_EQ(check.out.find(level), std::string::npos) << check.out;
    }
}

// The globs of a MIME database made with update-mime-database.
struct Glob {
    int weight;
    std::string type;
    std::string pattern;
};

class MimeTypes : public testing::Test {
protected:
    void SetUp() override {
        if (*ORVANE_TEST_UPDATE_MIME_DATABASE == '\0' || !fs::exists(kSharedTypes)) {
            GTEST_SKIP() << "shared-mime-info is not installed";
        }
        const fs::path database = m_data / "mime";
        fs::create_directories(database / "packages");
        fs::copy_file(kSharedTypes, database / "packages/freedesktop.org.xml");
        fs::copy_file(kPackaging / "orvane-mime.xml", database / "packages/orvane.xml");
        // Among the data folders, or it says that programs would not find it.
        const ChildResult update =
            RunTool(ORVANE_TEST_ENV, {"XDG_DATA_DIRS=" + m_data.path().string(),
                                      ORVANE_TEST_UPDATE_MIME_DATABASE, database.string()});
        ASSERT_TRUE(update.exited && update.exitCode == 0) << Describe(update);
        EXPECT_EQ(update.err, "");
        std::istringstream lines(ReadText(database / "globs2"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string weight, type, pattern;
            if (!line.empty() && line.front() != '#' && std::getline(fields, weight, ':') &&
                std::getline(fields, type, ':') && std::getline(fields, pattern, ':')) {
                m_globs.push_back({std::stoi(weight), type, pattern});
            }
        }
        std::istringstream types(ReadText(database / "types"));
        for (std::string type; std::getline(types, type);) {
            m_types.insert(type);
        }
    }

    // The type a file of this name gets by its name: the heaviest glob, then the longest.
    std::string TypeOf(const std::string& name) const {
        const Glob* best = nullptr;
        for (const Glob& glob : m_globs) {
            if (::fnmatch(glob.pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) {
                continue;
            }
            if (best == nullptr || glob.weight > best->weight ||
                (glob.weight == best->weight && glob.pattern.size() > best->pattern.size())) {
                best = &glob;
            }
        }
        return best == nullptr ? "" : best->type;
    }

    TempDir m_data;
    std::vector<Glob> m_globs;
    std::set<std::string> m_types;
};

TEST_F(MimeTypes, EveryFormatTheViewerOpensIsInTheEntry) {
    const std::vector<std::string> listed = DesktopList("MimeType");
    for (const char* name : {"head.nii", "head.nii.gz", "HEAD.NII", "head.nrrd", "head.nhdr",
                             "head.mha", "head.mhd", "slice-001.dcm", "stack.tif", "stack.tiff"}) {
        const std::string type = TypeOf(name);
        EXPECT_NE(std::find(listed.begin(), listed.end(), type), listed.end())
            << name << " is " << (type.empty() ? "of no type" : type)
            << ", which the desktop entry does not list";
    }
}

TEST_F(MimeTypes, EveryTypeTheEntryListsExists) {
    for (const std::string& type : DesktopList("MimeType")) {
        EXPECT_EQ(m_types.count(type), 1u) << type << " is not in the MIME database";
    }
}

TEST_F(MimeTypes, DatVolumesAreNotClaimed) {
    EXPECT_EQ(ReadText(kPackaging / "orvane-mime.xml").find("\"*.dat\""), std::string::npos);
    const std::string type = TypeOf("head.dat");
    const std::vector<std::string> listed = DesktopList("MimeType");
    EXPECT_TRUE(type.empty() || std::find(listed.begin(), listed.end(), type) == listed.end())
        << "head.dat is " << type << ", which the desktop entry lists";
}

} // namespace
