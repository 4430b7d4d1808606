// File names as bytes in the real window: a name that is not UTF-8 opens from the
// command line, the file dialog and the recent-file list, and a "&" in a name shows
// as itself in the menu instead of becoming a shortcut.
#include "GuiTestSupport.h"

#include "framework/DocumentBase.h"
#include "framework/FileNames.h"
#include "framework/StandardIds.h"
#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

#include <filesystem>

namespace {

QAction* FirstRecentEntry(QMenu* file) {
    for (QAction* action : file->actions()) {
        if (action->isVisible() && action->text().startsWith(QStringLiteral("&1 "))) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(AppTest, ANameThatIsNotUtf8OpensFromTheCommandLineTheDialogAndTheRecentList) {
    const QByteArray folder = QFile::encodeName(TempPath(QString()));
    const QByteArray bytes = folder + "/bad\xff\xfename.dat";
    WriteBallVolume(TempPath(QStringLiteral("ball.dat")), 16, 2);
    std::filesystem::rename(TempPath(QStringLiteral("ball.dat")).toStdString(),
                            bytes.toStdString());
    const QString shownName = QStringLiteral("bad\uFFFD\uFFFDname.dat");
    const QString title = QStringLiteral("Orvane - ") + shownName;

    // The command line, decoded as main decodes it.
    MessageBoxCollector messages;
    Start({DecodeFileName(bytes)});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(Frame().windowTitle(), title);
    EXPECT_EQ(EncodeFileName(App().RecentFiles().Entries().front()), bytes);
    const QImage fromCommandLine = RepaintAndGrab();
    EXPECT_EQ(ImageMismatches(fromCommandLine, g_renderer), 0);
    EXPECT_GT(LitPixels(fromCommandLine), 0);

    // The dialog: the name as its list shows it, with the bytes already lost.
    g_renderer.ReleaseSpectrum();
    OpenThroughDialog(QFile::decodeName(bytes));
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(Frame().windowTitle(), title);
    EXPECT_EQ(EncodeFileName(App().Document()->GetPathName()), bytes);

    // The recent list, across a restart through the settings.
    QMenu* file = OpenMenu(QStringLiteral("File"));
    EXPECT_EQ(RecentMenuEntries(file),
              QStringList{QStringLiteral("&1 ") + QFile::decodeName(folder) + '/' + shownName});
    ClickMenuItem(file, App().Router().FindAction(ID_APP_EXIT));
    Close();
    ResetProcessState();
    Start();
    file = OpenMenu(QStringLiteral("File"));
    QAction* first = FirstRecentEntry(file);
    ASSERT_NE(first, nullptr);
    ClickMenuItem(file, first);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(Frame().windowTitle(), title);
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
}

TEST_F(AppTest, AnAmpersandInARecentNameIsShownNotTakenAsAShortcut) {
    const QString path = TempPath(QStringLiteral("R&D scan.dat"));
    WriteBallVolume(path, 8, 1);
    Start();
    OpenThroughDialog(path);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    QMenu* file = OpenMenu(QStringLiteral("File"));
    QAction* first = FirstRecentEntry(file);
    ASSERT_NE(first, nullptr);
    QString doubled = QDir::toNativeSeparators(path);
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    EXPECT_EQ(first->text(), QStringLiteral("&1 ") + doubled);
    // The entry's one shortcut is its number; the menu shows the name as it is.
    EXPECT_EQ(QKeySequence::mnemonic(first->text()), QKeySequence(Qt::ALT | Qt::Key_1));
    QString shown = first->text().mid(1);
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_EQ(shown, QStringLiteral("1 ") + QDir::toNativeSeparators(path));
    file->close();
}
