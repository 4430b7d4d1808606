// The settings file at start-up when something else sits at its path: a FIFO (which
// Qt's own open would wait on for ever), a link to an endless device, a file too large
// to be settings. The window starts with the default settings, says why in the status
// bar, and the thing at the path is left exactly as it was.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"
#include "tests/support/FolderSnapshot.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

QString SettingsFolder() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") +
           QStringLiteral("/Local AppWizard-Generated Applications");
}

std::filesystem::path ApplicationFile() {
    return QFile::encodeName(SettingsFolder() + QStringLiteral("/Orvane.conf")).toStdString();
}

std::filesystem::path OrganisationFile() {
    return QFile::encodeName(SettingsFolder() + QStringLiteral(".conf")).toStdString();
}

struct SettingsCase {
    const char* label;
    std::function<std::filesystem::path()> plant; // returns what it planted
    const char* problem;                          // nullptr: the settings are read
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.label;
}

std::filesystem::path Fifo(const std::filesystem::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::filesystem::path WideFieldSettings(const std::filesystem::path& path, std::size_t padding) {
    QFile file(QString::fromStdString(path.string()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\nWideField=true\n");
    file.write(QByteArray(static_cast<qsizetype>(padding), '\n'));
    return path;
}

const SettingsCase kCases[] = {
    {"FifoAsTheApplicationsFile", [] { return Fifo(ApplicationFile()); }, "is not a regular file"},
    {"FifoAsTheOrganisationsFile", [] { return Fifo(OrganisationFile()); },
     "is not a regular file"},
    {"LinkToAnEndlessDevice",
     [] {
         std::filesystem::create_symlink("/dev/zero", ApplicationFile());
         return ApplicationFile();
     },
     "is not a regular file"},
    {"TooLarge", [] { return WideFieldSettings(ApplicationFile(), std::size_t{2} << 20); },
     "is larger than 1 MiB"},
    {"Ordinary", [] { return WideFieldSettings(ApplicationFile(), 100); }, nullptr},
};

class SettingsFileTest : public AppTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFileTest, StartsAndLeavesWhatIsAtThePathAlone) {
    const SettingsCase& c = GetParam();
    QDir().mkpath(SettingsFolder());
    const std::filesystem::path planted = c.plant();
    const std::string before = DescribeEntry(planted);

    Start();
    if (c.problem == nullptr) {
        EXPECT_TRUE(g_renderer.WideField()) << "the settings were not read";
        EXPECT_EQ(Frame().StatusBar().MessageText(), QStringLiteral("Ready"));
        Close();
        return;
    }
    EXPECT_FALSE(g_renderer.WideField());
    const QString expected =
        QStringLiteral("The settings file \"%1\" %2; the settings are not read, and changes are "
                       "kept only until the program ends.")
            .arg(QString::fromStdString(planted.string()), QString::fromLatin1(c.problem));
    EXPECT_EQ(Frame().StatusBar().MessageText(), expected);

    // A setting changed in the session goes nowhere near the planted file.
    Activate();
    PressKeys(Qt::Key_W);
    QSettings().setValue(QStringLiteral("Settings/Threads"), 3);
    Close();
    EXPECT_EQ(DescribeEntry(planted), before);
}

INSTANTIATE_TEST_SUITE_P(Plants, SettingsFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
