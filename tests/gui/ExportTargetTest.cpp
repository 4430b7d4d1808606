// Where the viewer's exports may go, in the real window: never over the open volume or
// a file of the open series (a link to it included), existing turntable frames only
// when the user says so, a folder that does not exist is made, a name that cannot be a
// folder keeps the dialog open, a turntable that fails part-way says which frames
// remain, and every export says in the status bar where it wrote.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/FolderSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

namespace {

std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The texts of the boxes that said something rather than asked.
QStringList Statements(const MessageBoxCollector& messages) {
    QStringList said;
    for (const SeenMessage& message : messages.Seen()) {
        if (!message.text.endsWith(QLatin1Char('?'))) {
            said.append(message.text);
        }
    }
    return said;
}

class ExportTargetTest : public AppTest {
protected:
    // A copy of the sample volume, or of a small DICOM series, opened from the command
    // line; the test's folder holds it as "volume/".
    void OpenCopy(bool series) {
        QDir().mkpath(TempPath(QStringLiteral("volume")));
        if (series) {
            std::filesystem::copy(TestVolumes() / "dicom-cases" / "thickness",
                                  FsPath(TempPath(QStringLiteral("volume/series"))));
            m_volume = TempPath(QStringLiteral("volume/series"));
            m_slice = m_volume + QStringLiteral("/IM0003.dcm");
        } else {
            m_volume = TempPath(QStringLiteral("volume/head.dat"));
            QFile::copy(SampleVolume(), m_volume);
            m_slice = m_volume;
        }
        Start({m_volume});
        ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
        m_before = SnapshotFolder(FsPath(TempPath(QStringLiteral("volume"))));
    }

    // The volume's folder as it was when the volume was opened, and the volume still
    // on screen and able to switch modes (which reads it again).
    void ExpectTheVolumeUntouched() {
        const FolderSnapshot after = SnapshotFolder(FsPath(TempPath(QStringLiteral("volume"))));
        EXPECT_EQ(after, m_before) << SnapshotDifference(m_before, after);
        const QString title = Frame().windowTitle();
        // A scanner series opens in the quality mode and a .dat in the fast one: Q switches
        // to the other either way.
        const RenderMode opened = g_renderer.CurrentRenderMode();
        Activate();
        PressKeys(QKeyCombination(Qt::Key_Q));
        ASSERT_TRUE(QTest::qWaitFor([opened] { return g_renderer.CurrentRenderMode() != opened; },
                                    kWaitMs));
        EXPECT_TRUE(g_renderer.HasVolume());
        EXPECT_EQ(Frame().windowTitle(), title);
    }

    // Ctrl+E with `path` typed; Yes when the dialog asks about replacing a file.
    void ExportView(const QString& path) {
        ChooseInFileDialog(Qt::CTRL | Qt::Key_E, path);
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    }

    // File, Export Turntable of `frames` frames into `folder`; `inDialog` runs once the
    // dialog has taken Return (it may still be open).
    void ExportTurntable(const QString& folder, int frames,
                         const std::function<void(QWidget*)>& inDialog = {}) {
        const auto filled = OnNextModal([folder, frames, inDialog](QWidget* modal) {
            auto* count = modal->findChild<QSpinBox*>(QStringLiteral("frames"));
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("folder"));
            ASSERT_NE(count, nullptr);
            ASSERT_NE(edit, nullptr);
            count->setValue(frames);
            edit->setText(folder);
            QTest::keyClick(modal, Qt::Key_Return);
            if (inDialog) {
                inDialog(modal);
            }
        });
        QMenu* menu = OpenMenu(QStringLiteral("File"));
        ClickMenuItem(menu, App().Router().FindAction(ID_FILE_EXPORT_TURNTABLE));
        ASSERT_TRUE(QTest::qWaitFor([filled] { return *filled; }, kWaitMs));
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    }

    QString m_volume; // the path opened
    QString m_slice;  // the volume's file, or one file of the series
    FolderSnapshot m_before;
};

// ---- Export View ----

struct ViewTarget {
    const char* label;
    bool series;
    // Makes the target in the test's folder (`slice` is a file of the open volume)
    // and returns its path.
    std::function<QString(const QString& dir, const QString& slice)> make;
    bool refused;
};

void PrintTo(const ViewTarget& c, std::ostream* os) {
    *os << c.label;
}

QString LinkTo(const QString& dir, const QString& target) {
    QString link = dir + QStringLiteral("/link.png");
    std::filesystem::create_symlink(FsPath(target), FsPath(link));
    return link;
}

const ViewTarget kViewTargets[] = {
    {"LinkToTheOpenVolume", false, LinkTo, true},
    {"TheOpenVolumeItself", false, [](const QString&, const QString& slice) { return slice; },
     true},
    {"LinkToASliceOfTheOpenSeries", true, LinkTo, true},
    {"ASliceOfTheOpenSeries", true, [](const QString&, const QString& slice) { return slice; },
     true},
    {"ANewFileBesideTheVolume", false,
     [](const QString& dir, const QString&) { return dir + QStringLiteral("/volume/view.png"); },
     false},
};

class ExportViewTargetTest : public ExportTargetTest,
                             public ::testing::WithParamInterface<ViewTarget> {};

TEST_P(ExportViewTargetTest, NeverReplacesTheOpenVolumeAndSaysWhereItWrote) {
    const ViewTarget& c = GetParam();
    OpenCopy(c.series);
    const QString target =
        c.make(QFileInfo(TempPath(QStringLiteral("volume"))).absolutePath(), m_slice);
    if (!c.refused) {
        m_before.erase("view.png"); // the export itself
    }
    MessageBoxCollector messages(QMessageBox::Yes); // Yes to "replace it?"
    ExportView(target);
    const QStringList seen = Statements(messages);
    if (c.refused) {
        ASSERT_EQ(seen.size(), 1) << seen.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(seen.front(), QStringLiteral("the output \"%1\" is the input \"%2\"")
                                    .arg(QString::fromStdString(FsPath(target).string()),
                                         QString::fromStdString(FsPath(m_slice).string())));
        EXPECT_EQ(Frame().StatusBar().MessageText().contains(QStringLiteral("Exported")), false);
    } else {
        EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(target));
        EXPECT_EQ(Frame().StatusBar().MessageText(),
                  QStringLiteral("Exported the view to %1.").arg(Shown(target)));
        QFile::remove(target);
    }
    ExpectTheVolumeUntouched();
}

INSTANTIATE_TEST_SUITE_P(Targets, ExportViewTargetTest, ::testing::ValuesIn(kViewTargets),
                         [](const ::testing::TestParamInfo<ViewTarget>& param) {
                             return std::string(param.param.label);
                         });

// ---- Export Turntable ----

QString FrameName(int k) {
    return QStringLiteral("turntable-%1.png").arg(k, 3, 10, QLatin1Char('0'));
}

void WriteOld(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("an older frame");
}

struct TurntableTarget {
    const char* label;
    // Prepares the frames' folder `folder` (which does not exist yet); `volume` is
    // the open volume's file.
    std::function<void(const QString& folder, const QString& volume)> make;
    int answer;                // to a question: QMessageBox::Yes or No
    bool asks;                 // whether the user is asked about replacing frames
    QString message;           // the one message box, FOLDER and VOLUME replaced; or empty
    QStringList framesWritten; // the frames that are new (or replaced) afterwards
};

void PrintTo(const TurntableTarget& c, std::ostream* os) {
    *os << c.label;
}

const QStringList kAllFour{FrameName(0), FrameName(1), FrameName(2), FrameName(3)};

const TurntableTarget kTurntableTargets[] = {
    {"AFrameIsALinkToTheVolume",
     [](const QString& folder, const QString& volume) {
         QDir().mkpath(folder);
         std::filesystem::create_symlink(FsPath(volume), FsPath(folder + "/" + FrameName(2)));
     },
     QMessageBox::Yes,
     false,
     QStringLiteral("the output \"FOLDER/%1\" is the input \"VOLUME\"").arg(FrameName(2)),
     {}},
    {"FramesExistAndTheUserKeepsThem",
     [](const QString& folder, const QString&) {
         QDir().mkpath(folder);
         WriteOld(folder + "/" + FrameName(0));
         WriteOld(folder + "/" + FrameName(3));
     },
     QMessageBox::No,
     true,
     QString(),
     {}},
    {"FramesExistAndTheUserReplacesThem",
     [](const QString& folder, const QString&) {
         QDir().mkpath(folder);
         WriteOld(folder + "/" + FrameName(1));
     },
     QMessageBox::Yes, true, QString(), kAllFour},
    {"TheFolderDoesNotExist", [](const QString&, const QString&) {}, QMessageBox::No, false,
     QString(), kAllFour},
    {"FailsPartWay",
     [](const QString& folder, const QString&) {
         QDir().mkpath(folder);
         std::filesystem::create_symlink("/dev/full", FsPath(folder + "/" + FrameName(2)));
     },
     QMessageBox::Yes,
     true,
     QStringLiteral("\"FOLDER/%1\" cannot be written: No space left on device\nFrames %2 to %3 "
                    "(2 of 4) were written before it and remain in FOLDER.")
         .arg(FrameName(2), FrameName(0), FrameName(1)),
     {FrameName(0), FrameName(1)}},
};

class TurntableTargetTest : public ExportTargetTest,
                            public ::testing::WithParamInterface<TurntableTarget> {};

TEST_P(TurntableTargetTest, AsksBeforeReplacingAndNeverTouchesTheVolume) {
    const TurntableTarget& c = GetParam();
    OpenCopy(false);
    const QString folder = TempPath(QStringLiteral("frames/new"));
    QDir().mkpath(TempPath(QStringLiteral("frames")));
    c.make(folder, m_volume);
    const FolderSnapshot framesBefore = SnapshotFolder(FsPath(TempPath(QStringLiteral("frames"))));

    MessageBoxCollector messages(c.answer);
    ExportTurntable(folder, 4);
    QStringList expectedMessages;
    if (!c.message.isEmpty()) {
        QString message = c.message;
        message.replace(QStringLiteral("FOLDER"), Shown(folder));
        message.replace(QStringLiteral("VOLUME"),
                        QString::fromStdString(FsPath(m_volume).string()));
        expectedMessages.append(message);
    }
    const QStringList seen = Statements(messages);
    EXPECT_EQ(messages.Seen().size() - static_cast<std::size_t>(seen.size()), c.asks ? 1u : 0u)
        << "questions asked";
    if (c.framesWritten.size() == 4) {
        expectedMessages.append(QStringLiteral("4 frames are in %1, %2 to %3.")
                                    .arg(Shown(folder), FrameName(0), FrameName(3)));
        EXPECT_EQ(Frame().StatusBar().MessageText(),
                  QStringLiteral("Wrote 4 frames to %1.").arg(Shown(folder)));
    }
    EXPECT_EQ(seen, expectedMessages);

    // Only the frames said to be written have changed.
    FolderSnapshot after = SnapshotFolder(FsPath(TempPath(QStringLiteral("frames"))));
    FolderSnapshot expectedAfter = framesBefore;
    for (const QString& name : c.framesWritten) {
        const std::string key = "new/" + name.toStdString();
        ASSERT_TRUE(after.count(key) == 1) << key;
        EXPECT_NE(after[key], framesBefore.count(key) ? framesBefore.at(key) : std::string())
            << key;
        expectedAfter[key] = after[key];
    }
    if (!framesBefore.count("new") && after.count("new")) {
        expectedAfter["new"] = after["new"]; // the folder that was made
    }
    EXPECT_EQ(after, expectedAfter) << SnapshotDifference(expectedAfter, after);
    ExpectTheVolumeUntouched();
}

INSTANTIATE_TEST_SUITE_P(Folders, TurntableTargetTest, ::testing::ValuesIn(kTurntableTargets),
                         [](const ::testing::TestParamInfo<TurntableTarget>& param) {
                             return std::string(param.param.label);
                         });

// A name that cannot be made a folder: the dialog says so and stays open with what
// was typed, and nothing is written.
TEST_F(ExportTargetTest, ANameThatIsAFileKeepsTheDialogOpen) {
    OpenCopy(false);
    const QString file = TempPath(QStringLiteral("a-file"));
    WriteOld(file);
    const QString typed = file + QStringLiteral("/frames");
    MessageBoxCollector messages;
    bool stayedOpen = false;
    QString textAfter;
    ExportTurntable(typed, 4, [&](QWidget* dialog) {
        stayedOpen = dialog->isVisible();
        textAfter = dialog->findChild<QLineEdit*>(QStringLiteral("folder"))->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(textAfter, typed);
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("The folder \"%1\" cannot be created: choose another one.")
                              .arg(Shown(typed))});
    EXPECT_EQ(
        QDir(QFileInfo(file).absolutePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        (QStringList{QStringLiteral("a-file"), QStringLiteral("volume")}));
    ExpectTheVolumeUntouched();
}

} // namespace
