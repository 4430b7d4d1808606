// A file that does not load, whichever way it reaches the program (the command line,
// File Open, a recent-file entry): exactly one message, the loader's own, naming the
// file; then a program that goes on exactly as before the open (the volume on screen,
// its title and its view kept; or, when there was none, no volume, an untitled
// document and a mouse at rest), a recent-file list without the file; and the file and
// its folder exactly as they were. Each malformed kind runs every route in one program
// instance, so the later routes fail with a volume on screen.
#include "GuiTestSupport.h"

#include "framework/StandardIds.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/VolumeFiles.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace {

enum class Shape {
    Bytes,   // a regular file holding `bytes`
    Folder,  // a folder where the file should be
    Missing, // nothing: the file was deleted after it was chosen
};

struct Malformed {
    std::string name;
    Shape shape;
    QByteArray bytes;
    // The loader's message for it as "volume.dat"; empty where the system words it.
    std::string message;
};

// The shared malformed files, then a folder and a file that vanishes.
std::vector<Malformed> MalformedKinds() {
    std::vector<Malformed> kinds;
    for (const MalformedVolume& volume : MalformedVolumes()) {
        kinds.push_back({volume.label, Shape::Bytes,
                         QByteArray(reinterpret_cast<const char*>(volume.bytes.data()),
                                    static_cast<qsizetype>(volume.bytes.size())),
                         MalformedVolumeMessage(volume, "volume.dat")});
    }
    kinds.push_back({"Folder", Shape::Folder, QByteArray(), ""});
    kinds.push_back({"Vanished", Shape::Missing, QByteArray(), ""});
    return kinds;
}

void PrintTo(const Malformed& malformed, std::ostream* out) {
    *out << malformed.name;
}

// Every entry under `folder` (and the folder itself) with its kind, size, modification
// time and content digest, one line each: equal snapshots mean nothing was written,
// created or removed there.
QStringList Snapshot(const QString& folder) {
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folder).toStdString());
    QStringList lines;
    const auto describe = [&](const fs::path& path) {
        const fs::file_status status = fs::symlink_status(path);
        QString line = QString::fromStdString(fs::relative(path, root.parent_path()).string());
        line += QStringLiteral(" kind=%1").arg(static_cast<int>(status.type()));
        line += QStringLiteral(" mtime=%1")
                    .arg(static_cast<qint64>(fs::last_write_time(path).time_since_epoch().count()));
        if (fs::is_regular_file(status)) {
            QFile file(QString::fromStdString(path.string()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            line += QStringLiteral(" size=%1 sha1=%2")
                        .arg(file.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                .toHex()));
        }
        lines.append(line);
    };
    describe(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        describe(entry.path());
    }
    lines.sort();
    return lines;
}

// What the loader itself says about `path` as it is now.
QString LoaderMessage(const QString& path) {
    CSpectrumRenderer probe;
    try {
        probe.LoadVolume(std::filesystem::path(QFile::encodeName(path).toStdString()));
    } catch (const VolumeLoadError& error) {
        return QString::fromUtf8(error.what());
    }
    ADD_FAILURE() << path.toStdString() << " loads";
    return QString();
}

// What the window shows before a failed open, to compare with what it shows after.
struct ScreenState {
    bool hasVolume = false;
    QString title;
    QImage image;
};

} // namespace

class LoadFailureTest : public AppTest, public ::testing::WithParamInterface<Malformed> {
protected:
    // Puts the malformed kind at `path`, replacing whatever is there.
    void Spoil(const QString& path) {
        const Malformed& malformed = GetParam();
        QFile::remove(path);
        switch (malformed.shape) {
        case Shape::Bytes: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(malformed.bytes), malformed.bytes.size());
            break;
        }
        case Shape::Folder:
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        case Shape::Missing:
            break;
        }
    }

    // A folder of the route's own holding (after Spoil) only the file under test.
    QString FileIn(const QString& folder) {
        EXPECT_TRUE(QDir().mkpath(TempPath(folder)));
        return TempPath(folder + QStringLiteral("/volume.dat"));
    }

    ScreenState Screen() {
        return ScreenState{g_renderer.HasVolume(), Frame().windowTitle(), RepaintAndGrab()};
    }

    // The failed open of `path` has shown its message (or is about to): checks the
    // message, that the program shows what it showed before (`screenBefore`; nothing
    // when it is empty) and the folder, then that a good file still opens.
    void ExpectCleanFailure(const QString& path, const MessageBoxCollector& messages,
                            const QStringList& folderBefore,
                            const ScreenState& screenBefore = ScreenState()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
        const SeenMessage seen = messages.Seen().front();
        EXPECT_EQ(seen.text, LoaderMessage(path));
        if (!GetParam().message.empty()) {
            EXPECT_EQ(seen.text.toStdString(), GetParam().message);
        }
        EXPECT_TRUE(seen.text.contains(QStringLiteral("\"volume.dat\"")))
            << seen.text.toStdString();
        EXPECT_EQ(seen.caption, QStringLiteral("Orvane"));
        EXPECT_EQ(seen.buttonCount, 1);

        EXPECT_EQ(Frame().StatusBar().MessageText(), QStringLiteral("Ready"));
        EXPECT_FALSE(App().RecentFiles().Entries().contains(QFileInfo(path).absoluteFilePath()));
        if (screenBefore.hasVolume) {
            EXPECT_TRUE(g_renderer.HasVolume());
            EXPECT_FALSE(g_noVolume);
            EXPECT_EQ(Frame().windowTitle(), screenBefore.title);
            EXPECT_EQ(RepaintAndGrab(), screenBefore.image);
            const float xEndBefore = g_renderer.m_xEnd.x;
            RightDrag({300, 200}, {{360, 230}});
            EXPECT_NE(g_renderer.m_xEnd.x, xEndBefore);
        } else {
            EXPECT_FALSE(g_renderer.HasVolume());
            EXPECT_TRUE(g_noVolume);
            EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));
            EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);
            RightDrag({300, 200}, {{360, 230}});
            EXPECT_FLOAT_EQ(g_renderer.m_xEnd.x, -1.1f);
            EXPECT_FLOAT_EQ(g_renderer.m_xEnd.y, 0.7f);
            EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);
        }
        EXPECT_EQ(Snapshot(QFileInfo(path).path()), folderBefore);

        const QString good = TempPath(QStringLiteral("good.dat"));
        if (!QFile::exists(good)) {
            WriteBallVolume(good, 16, 1);
        }
        OpenThroughDialog(good);
        ASSERT_TRUE(g_renderer.HasVolume());
        const QImage shown = RepaintAndGrab();
        EXPECT_GT(LitPixels(shown), 0);
        EXPECT_EQ(ImageMismatches(shown, g_renderer), 0);
        EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - good.dat"));
        // Nothing since the failure asked the user anything more.
        EXPECT_EQ(messages.Seen().size(), 1u);
    }

public:
    // The routes: each opens the malformed kind once and checks what follows.
    void ThroughCommandLine() {
        const QString path = FileIn(QStringLiteral("command-line"));
        Spoil(path);
        const QStringList before = Snapshot(QFileInfo(path).path());
        MessageBoxCollector messages;
        Start({path});
        ExpectCleanFailure(path, messages, before);
    }

    void ThroughFileOpen() {
        const QString path = FileIn(QStringLiteral("file-open"));
        QStringList before;
        const ScreenState screen = Screen();
        MessageBoxCollector messages;
        if (GetParam().shape == Shape::Bytes) {
            Spoil(path);
            before = Snapshot(QFileInfo(path).path());
            OpenThroughDialog(path);
        } else {
            // The dialog only hands out files that exist: this one is there when it is
            // chosen and changes before the program opens it.
            WriteBallVolume(path, 8, 2);
            OpenThroughDialog(path, [&] {
                Spoil(path);
                before = Snapshot(QFileInfo(path).path());
            });
        }
        ExpectCleanFailure(path, messages, before, screen);
    }

    void ThroughRecentFile() {
        const QString path = FileIn(QStringLiteral("recent"));
        WriteBallVolume(path, 8, 3);
        OpenThroughDialog(path);
        ASSERT_TRUE(g_renderer.HasVolume());
        ASSERT_EQ(App().RecentFiles().Entries().value(0), QFileInfo(path).absoluteFilePath());
        const ScreenState screen = Screen();
        Spoil(path);
        const QStringList before = Snapshot(QFileInfo(path).path());

        MessageBoxCollector messages;
        QMenu* file = OpenMenu(QStringLiteral("File"));
        ASSERT_NE(file, nullptr);
        QAction* entry = App().Router().FindAction(ID_FILE_MRU_FILE1);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->text().endsWith(QDir::toNativeSeparators(path)))
            << entry->text().toStdString();
        ClickMenuItem(file, entry);
        ExpectCleanFailure(path, messages, before, screen);
    }
};

struct Route {
    const char* name;
    void (LoadFailureTest::*open)();
};

const Route kRoutes[] = {
    {"command line", &LoadFailureTest::ThroughCommandLine},
    {"File Open", &LoadFailureTest::ThroughFileOpen},
    {"recent-file entry", &LoadFailureTest::ThroughRecentFile},
};

TEST_P(LoadFailureTest, EveryRouteShowsTheLoadersMessageAndLeavesAWorkingProgram) {
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        (this->*route.open)();
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, LoadFailureTest, ::testing::ValuesIn(MalformedKinds()),
                         [](const auto& param) { return param.param.name; });
