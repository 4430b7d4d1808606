// The recent-file list: at most four, newest first, kept across runs, and each
// entry opens its volume the way File Open does.
#include "GuiTestSupport.h"

#include "framework/StandardIds.h"
#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTest>

namespace {

QString Entry(int number, const QString& path) {
    return QStringLiteral("&%1 %2").arg(number).arg(QDir::toNativeSeparators(path));
}

} // namespace

TEST_F(AppTest, RecentFilesKeepFourNewestFirstAcrossARestartAndOpenTheirVolume) {
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths.append(TempPath(QStringLiteral("ball%1.dat").arg(i)));
        WriteBallVolume(paths.back(), 16, i);
    }
    Start();
    QMenu* file = OpenMenu(QStringLiteral("File"));
    EXPECT_TRUE(RecentMenuEntries(file).isEmpty());
    file->close();

    for (const QString& path : paths) {
        OpenThroughDialog(path);
    }
    // Opening one already in the list moves it to the top instead of repeating it.
    OpenThroughDialog(paths[2]);
    const QStringList expected{Entry(1, paths[2]), Entry(2, paths[4]), Entry(3, paths[3]),
                               Entry(4, paths[1])};
    file = OpenMenu(QStringLiteral("File"));
    EXPECT_EQ(RecentMenuEntries(file), expected);
    // File, Exit ends the program and writes the list back.
    ClickMenuItem(file, App().Router().FindAction(ID_APP_EXIT));
    EXPECT_EQ(App().MainFrame(), nullptr);
    Close();
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"),
                       QStringLiteral("Orvane"));
    settings.beginGroup(QStringLiteral("Recent File List"));
    EXPECT_EQ(settings.value(QStringLiteral("File1")).toString(), paths[2]);
    EXPECT_EQ(settings.value(QStringLiteral("File4")).toString(), paths[1]);
    settings.endGroup();

    ResetProcessState();
    Start();
    file = OpenMenu(QStringLiteral("File"));
    ASSERT_EQ(RecentMenuEntries(file), expected);
    // The third entry, paths[3]: clicked like a user.
    QAction* third = nullptr;
    for (QAction* action : file->actions()) {
        if (action->text() == expected[2]) {
            third = action;
        }
    }
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->statusTip(), QStringLiteral("Open this document"));
    ClickMenuItem(file, third);
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_noVolume; }, kWaitMs));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - ball3.dat"));
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
    EXPECT_EQ(App().RecentFiles().Entries().front(), paths[3]);
}

TEST_F(AppTest, ARecentEntryThatNoLongerLoadsIsRemoved) {
    const QString kept = TempPath(QStringLiteral("kept.dat"));
    const QString gone = TempPath(QStringLiteral("gone.dat"));
    WriteBallVolume(kept, 8, 1);
    WriteBallVolume(gone, 8, 2);
    Start();
    OpenThroughDialog(kept);
    OpenThroughDialog(gone);
    ASSERT_TRUE(QFile::remove(gone));

    MessageBoxCollector messages;
    QMenu* file = OpenMenu(QStringLiteral("File"));
    ASSERT_EQ(RecentMenuEntries(file).size(), 2);
    ClickMenuItem(file, file->actions().at(
                            file->actions().indexOf(App().Router().FindAction(ID_FILE_MRU_FILE1))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
    EXPECT_TRUE(messages.Seen().front().text.contains(QStringLiteral("gone.dat")));
    EXPECT_EQ(App().RecentFiles().Entries(), QStringList{kept});
    // The file was refused before anything was released: its volume stays on screen.
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - gone.dat"));
    EXPECT_TRUE(g_renderer.HasVolume());
}

// What is on disk while the program runs is what a signal at logout leaves.
TEST_F(AppTest, TheRecentFileListIsOnDiskAsSoonAsItChanges) {
    const QString first = TempPath(QStringLiteral("first.dat"));
    const QString second = TempPath(QStringLiteral("second.dat"));
    WriteBallVolume(first, 8, 1);
    WriteBallVolume(second, 8, 2);
    Start();
    const QString settingsFile = QSettings().fileName();
    const auto onDisk = [&settingsFile] {
        QFile file(settingsFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    OpenThroughDialog(first);
    EXPECT_TRUE(onDisk().contains(QStringLiteral("File1=") + first)) << onDisk().toStdString();
    OpenThroughDialog(second);
    EXPECT_TRUE(onDisk().contains(QStringLiteral("File1=") + second)) << onDisk().toStdString();
    EXPECT_TRUE(onDisk().contains(QStringLiteral("File2=") + first));

    // An entry that no longer opens leaves the file too.
    ASSERT_TRUE(QFile::remove(second));
    MessageBoxCollector messages;
    QMenu* file = OpenMenu(QStringLiteral("File"));
    ClickMenuItem(file, App().Router().FindAction(ID_FILE_MRU_FILE1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
    EXPECT_FALSE(onDisk().contains(second)) << onDisk().toStdString();
    EXPECT_TRUE(onDisk().contains(QStringLiteral("File1=") + first));
}
