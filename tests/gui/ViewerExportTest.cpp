// Export View and Export Turntable in the real window, against the screen, against
// orvane-render run on the same file, and against a second renderer.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "app/ExportFiles.h"
#include "renderer/ImageRows.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/ImageFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <tiffio.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace {

// Drives both exports through their dialogs, reads the written files back and compares them value
// for value with an independent source of the same picture. The readers and ScreenImage give rows
// top first, the order GreyRowsTopFirst and RealPartsTopFirst use, so results compare directly as
// vectors. ExportTest adds the dialog and command-line routes; the ExportFilesTest cases call the
// writers without a window. Tests that compare with another renderer must give it the same volume
// and the same turn as the mouse drag gave g_renderer.
std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The float TIFF's values, rows top first; none when it cannot be read as one.
std::vector<float> ReadFloatTiff(const QString& path, int& width, int& height) {
    std::vector<float> values;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (tiff == nullptr) {
        return values;
    }
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, format = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Width and height are set only for one 32-bit float sample a pixel. Callers start them at 0,
    // so a file of another kind fails their size check.
    if (bits == 32 && format == SAMPLEFORMAT_IEEEFP && samples == 1) {
        values.resize(std::size_t{w} * h);
        for (std::uint32_t row = 0; row < h; ++row) {
            TIFFReadScanline(tiff, values.data() + std::size_t{row} * w, row, 0);
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }
    TIFFClose(tiff);
    return values;
}

// The picture the view shows at the default place, (250, 100) at zoom 2, as rows top
// first: one screen pixel of each 2 x 2 block.
std::vector<std::uint8_t> ScreenImage(const QImage& grab, int width, int height) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        // For a height of 128, row 0 is image row 127, which lies 100 + 254 = 354 pixels above the
        // grab's bottom line; row 127 is image row 0, 100 pixels above it.
        const int j = height - 1 - row; // the image row, counted from the bottom
        for (int i = 0; i < width; ++i) {
            rows[static_cast<std::size_t>(row) * width + i] = static_cast<std::uint8_t>(
                qRed(grab.pixel(250 + 2 * i, grab.height() - 1 - (100 + 2 * j))));
        }
    }
    return rows;
}

// Clicks Yes in the next message box that asks a question.
void AnswerYesToTheNextQuestion() {
    // Polled, because the question does not exist yet when this is called: it opens later, in a
    // modal loop that still delivers timer events.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box without a Yes button, or a modal window that is no message box, is passed over and
        // the polling goes on.
        if (box != nullptr && box->isVisible() && box->button(QMessageBox::Yes) != nullptr) {
            // Stopped before the click, so that events handled during the click cannot answer a
            // second question. Deletion is deferred because this code runs inside the timer's own
            // signal.
            timer->stop();
            timer->deleteLater();
            box->button(QMessageBox::Yes)->click();
        }
    });
    timer->start(10);
}

// Fixture for tests that export the sample volume, either from the window or with the command-line
// renderer. The sample must be opened before ExportThroughDialog, which expects the dialog to
// start in that volume's folder.
class ExportTest : public AppTest {
protected:
    // Ctrl+E, the path typed into the dialog, Enter; and Yes when the dialog asks
    // whether to replace an existing file.
    void ExportThroughDialog(const QString& path, bool replacing = false) {
        const auto typed = OnNextModal([path, replacing](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << "expected the file dialog";
            EXPECT_EQ(QDir(dialog->directory()).absolutePath(),
                      QFileInfo(QStringLiteral(ORVANE_SAMPLE_VOLUME)).absolutePath())
                << "starts in the folder of the last volume";
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->setText(path);
            if (replacing) {
                // Armed before Enter is sent, since the question may hold up that key press until
                // it is answered.
                AnswerYesToTheNextQuestion();
            }
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Activate();
        PressKeys(Qt::CTRL | Qt::Key_E);
        // Two waits: first for the handler above to have run, then for the dialog and a possible
        // question to be gone. The second alone could pass before the dialog had opened.
        ASSERT_TRUE(QTest::qWaitFor([typed] { return *typed; }, kWaitMs));
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    }

    ChildResult RunRenderer(const std::vector<std::string>& arguments) {
        // The program comes first, then the volume, then the caller's options, so both routes work
        // on the same file.
        std::vector<std::string> argv{ORVANE_RENDER_PATH, ORVANE_SAMPLE_VOLUME};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv);
    }
};

TEST_F(ExportTest, ViewPngEqualsTheScreenBeforeZoomAndOrvaneRendersImage) {
    Start();
    OpenThroughDialog(SampleVolume());
    // From (200, 150) to (237, 128) is 37 right and 22 up, the same turn as --drag 37,-22 below.
    RightDrag({200, 150}, {{237, 128}});
    const int n = g_renderer.m_imageWidth;
    // Grabbed before zooming in, since ScreenImage reads only the default place and zoom 2. The
    // export after Ctrl+Plus must still have n x n pixels and equal this picture.
    const std::vector<std::uint8_t> screen = ScreenImage(RepaintAndGrab(), n, n);
    Activate();
    PressKeys(Qt::CTRL | Qt::Key_Plus);
    const QString png = TempPath(QStringLiteral("view.png"));
    ExportThroughDialog(png);

    const GreyImage exported = ReadGreyPng(FsPath(png));
    ASSERT_EQ(exported.width, n);
    ASSERT_EQ(exported.height, n);
    EXPECT_EQ(exported.rows, screen);

    const std::string cliPng = TempPath(QStringLiteral("cli.png")).toStdString();
    const ChildResult cli = RunRenderer({"--drag", "37,-22", "-o", cliPng});
    ASSERT_TRUE(cli.exited && cli.exitCode == 0) << Describe(cli);
    EXPECT_EQ(ReadGreyPng(cliPng).rows, exported.rows);
}

TEST_F(ExportTest, ViewTiffHoldsTheRealPartsAsOrvaneRenderWritesThem) {
    Start();
    OpenThroughDialog(SampleVolume());
    // A move of -10 across and 21 down, given to the command-line renderer below as --drag -10,21.
    RightDrag({200, 150}, {{190, 171}});
    const QString tiff = TempPath(QStringLiteral("view.tif"));
    ExportThroughDialog(tiff);
    int width = 0, height = 0;
    const std::vector<float> values = ReadFloatTiff(tiff, width, height);
    ASSERT_EQ(width, g_renderer.m_imageWidth);
    ASSERT_EQ(height, g_renderer.m_imageHeight);
    // Compared without a tolerance: the file holds 32-bit floats, so nothing may be rounded on the
    // way.
    EXPECT_EQ(values, RealPartsTopFirst(g_renderer));

    const std::string png = TempPath(QStringLiteral("cli.png")).toStdString();
    const std::string raw = TempPath(QStringLiteral("cli.f32")).toStdString();
    const ChildResult cli = RunRenderer({"--drag", "-10,21", "-o", png, "--raw", raw});
    ASSERT_TRUE(cli.exited && cli.exitCode == 0) << Describe(cli);
    EXPECT_EQ(ReadFloat32(raw), values);
}

TEST_F(ExportTest, AnExistingFileIsReplacedWholeLeavingNoTemporary) {
    Start();
    OpenThroughDialog(SampleVolume());
    const QString png = TempPath(QStringLiteral("old.png"));
    {
        QFile old(png);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These bytes are no PNG, so an image that reads back below can only come from the export.
        old.write("an older file");
    }
    ExportThroughDialog(png, true);
    EXPECT_EQ(ReadGreyPng(FsPath(png)).rows, GreyRowsTopFirst(g_renderer));
    // Hidden files are listed as well, because a leftover temporary could have a name that starts
    // with a dot.
    EXPECT_EQ(QDir(TempPath(QString())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("old.png")})
        << "no temporary file is left";
}

TEST(ExportFilesTest, AFailureNamesTheFileInOneLineAndWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::uint8_t> grey(16, 7);
    const std::vector<float> reals(16, -1.5f);
    const QString missing = dir.filePath(QStringLiteral("no such folder/view.png"));
    // Taken before either writer runs and compared after both, so a stray file or a newly made
    // folder from one of them shows up.
    const FolderSnapshot before = SnapshotFolder(FsPath(dir.path()));
    // Wrapping both calls in std::function gives the two lambdas one type, so a single loop can
    // hold the PNG and the TIFF writer to the same checks.
    for (const auto& write :
         {std::function<void()>([&] { ExportGreyPng(missing, grey, 4, 4); }),
          std::function<void()>([&] { ExportFloatTiff(missing, reals, 4, 4); })}) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("no such folder/view.png"), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
    EXPECT_EQ(SnapshotFolder(FsPath(dir.path())), before);
}

TEST(ExportFilesTest, FloatTiffReadsBackBitForBit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Negative, tiny, huge and non-finite values, on a non-square image.
    const std::vector<float> values{
        -1.5f, 0.0f,  3.25e-30f, 7e30f,  -0.0f, 1.0f, std::numeric_limits<float>::infinity(),
        42.0f, -9.0f, 2.5f,      0.125f, -3e5f};
    const QString path = dir.filePath(QStringLiteral("values.tif"));
    ExportFloatTiff(path, values, 4, 3);
    int width = 0, height = 0;
    const std::vector<float> read = ReadFloatTiff(path, width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    // An ASSERT, because the loop below indexes both vectors by the size of values.
    ASSERT_EQ(read.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        // The bits are compared because == would accept 0.0 in place of -0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[k]), std::bit_cast<std::uint32_t>(values[k]))
            << k;
    }
}

TEST_F(AppTest, ExportWithoutAVolumeSaysThereIsNothingToExport) {
    Start();
    // Watching starts before the menu click, so the box is caught even if it opens while the click
    // is being handled.
    MessageBoxCollector messages;
    QMenu* menu = OpenMenu(QStringLiteral("File"));
    ClickMenuItem(menu, App().Router().FindAction(ID_FILE_EXPORT_VIEW));
    ASSERT_TRUE(QTest::qWaitFor([&messages] { return !messages.Seen().empty(); }, kWaitMs));
    EXPECT_EQ(messages.Texts().front(),
              QStringLiteral("There is no image to export: open a volume first."));
}

TEST_F(AppTest, TurntableWritesAFullTurnOfNumberedFramesAndKeepsTheView) {
    Start();
    OpenThroughDialog(SampleVolume());
    // A drag of 20 pixels straight down, which the second renderer repeats as Turn(0, 20).
    // Starting from a tilted view shows that the export turns the current view and not the default
    // one.
    RightDrag({200, 150}, {{200, 170}});
    const std::vector<std::uint8_t> before = GreyRowsTopFirst(g_renderer);
    CSpectrumRenderer expected;
    expected.OpenVolume(FsPath(SampleVolume()));
    expected.Turn(0.0f, 20.0f);
    const QString folder = TempPath(QStringLiteral("turn"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // Registered before the menu item is clicked, because the dialog is modal and has to be filled
    // in from within its own event loop.
    const auto filled = OnNextModal([folder](QWidget* modal) {
        auto* frames = modal->findChild<QSpinBox*>(QStringLiteral("frames"));
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("folder"));
        ASSERT_NE(frames, nullptr);
        ASSERT_NE(edit, nullptr);
        // The dialog offers 36 frames; 8 makes the test shorter and gives an even step of 360 / 8
        // = 45 degrees.
        EXPECT_EQ(frames->value(), 36);
        frames->setValue(8);
        edit->setText(folder);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    MessageBoxCollector messages;
    QMenu* menu = OpenMenu(QStringLiteral("File"));
    ClickMenuItem(menu, App().Router().FindAction(ID_FILE_EXPORT_TURNTABLE));
    // The dialog must have been filled in first; the message after it reports that the export has
    // ended, so the files are read only then.
    ASSERT_TRUE(QTest::qWaitFor([filled] { return *filled; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&messages] { return !messages.Seen().empty(); }, kWaitMs));
    EXPECT_EQ(messages.Texts().front(),
              QStringLiteral("8 frames are in %1, turntable-000.png to turntable-007.png.")
                  .arg(QDir::toNativeSeparators(folder)));

    QStringList names;
    for (int k = 0; k < 8; ++k) {
        // The number is padded to three digits with zeros, so 5 becomes 005. Names then sort in
        // frame order, which the comparison with the sorted folder listing needs.
        names.append(QStringLiteral("turntable-%1.png").arg(k, 3, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), names);
    // Frame k is the view on screen turned k / 8 of a turn about the vertical axis.
    EXPECT_EQ(ReadGreyPng(FsPath(QDir(folder).filePath(names[0]))).rows, before);
    // Frame 2 is a turn of 90 degrees and frame 5 one of 225, so a wrong step or a reversed
    // direction shows.
    for (const int k : {2, 5}) {
        CSpectrumRenderer turned;
        turned.OpenVolume(FsPath(SampleVolume()));
        // The tilt comes before the turn, as in the program: rotations about different axes give
        // another view when swapped. RenderSlice then makes the image for the final frame.
        turned.Turn(0.0f, 20.0f);
        turned.RotateY(45.0f * static_cast<float>(k));
        turned.RenderSlice();
        EXPECT_EQ(ReadGreyPng(FsPath(QDir(folder).filePath(names[k]))).rows,
                  GreyRowsTopFirst(turned))
            << "frame " << k;
    }
    // The view on screen is the one before.
    EXPECT_EQ(GreyRowsTopFirst(g_renderer), before);
    // This renderer had the same drag but took no part in the export, so a match after a fresh
    // repaint shows that the view on screen was restored too.
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), expected), 0);
}

} // namespace
