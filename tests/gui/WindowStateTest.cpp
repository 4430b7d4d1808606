// Window states need a window manager; this executable runs with one.
#include "GuiTestSupport.h"

#include "X11TestSupport.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdint>

TEST_F(AppTest, OpensMaximisedAndRestoresTo600By600AtTheTopLeft) {
    ASSERT_TRUE(QTest::qWaitFor([] { return WindowManagerRunning(); }, kWaitMs));
    Start();
    const QRect available = Frame().screen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Frame().isMaximized() && Frame().frameGeometry() == available; }, kWaitMs))
        << "frame " << Frame().frameGeometry().width() << "x" << Frame().frameGeometry().height();
    Activate();

    Frame().showNormal();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !Frame().isMaximized() && Frame().size() == QSize(600, 600) &&
                   Frame().frameGeometry().topLeft() == QPoint(0, 0);
        },
        kWaitMs))
        << "at " << Frame().frameGeometry().x() << "," << Frame().frameGeometry().y() << " size "
        << Frame().width() << "x" << Frame().height();
    // The view still paints after the window changed size.
    EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);
}

// A message box sits over the middle of the main window, restored or maximised, not
// wherever the window manager would put a new window.
TEST_F(AppTest, MessageBoxesAreCentredOverTheMainWindow) {
    ASSERT_TRUE(QTest::qWaitFor([] { return WindowManagerRunning(); }, kWaitMs));
    Start();
    Activate();
    Frame().showNormal();
    Frame().move(300, 200);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !Frame().isMaximized() && Frame().frameGeometry().topLeft() == QPoint(300, 200);
        },
        kWaitMs));
    const QString missing = TempPath(QStringLiteral("missing.dat"));
    for (const bool maximised : {false, true}) {
        if (maximised) {
            Frame().showMaximized();
            const QRect available = Frame().screen()->availableGeometry();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Frame().isMaximized() && Frame().frameGeometry() == available; },
                kWaitMs));
        }
        QPoint boxCentre;
        const auto seen = OnNextModal([&boxCentre](QWidget* modal) {
            ASSERT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
            // The window manager places it after it is shown.
            QTest::qWait(200);
            boxCentre = modal->frameGeometry().center();
            modal->close();
        });
        App().OpenDocumentFile(missing);
        ASSERT_TRUE(*seen);
        const QPoint frameCentre = Frame().frameGeometry().center();
        // Within a few pixels: the box's frame is rounded to whole pixels both ways.
        EXPECT_LE((boxCentre - frameCentre).manhattanLength(), 8)
            << (maximised ? "maximised" : "restored") << ": box at " << boxCentre.x() << ","
            << boxCentre.y() << ", frame at " << frameCentre.x() << "," << frameCentre.y();
    }
}

// Started on a volume, the program is watched from outside, as a user sees it: while the
// volume loads (the title does not name it yet), the maximised window shows its menus
// and its status bar, not black.
TEST_F(AppTest, StartedOnAVolumeTheWindowShowsItsMenusAndStatusBarWhileItLoads) {
    ASSERT_TRUE(QTest::qWaitFor([] { return WindowManagerRunning(); }, kWaitMs));
    // Large enough that its load takes a good part of a second.
    constexpr int kEdge = 384;
    const QString volume = TempPath(QStringLiteral("large.dat"));
    WriteVolume(volume, kEdge, kEdge, kEdge,
                [](int x, int y, int z) { return static_cast<std::int16_t>((x ^ y ^ z) & 255); });
    QProcess viewer;
    viewer.start(QStringLiteral(ORVANE_VIEWER_PATH), {volume});
    ASSERT_TRUE(viewer.waitForStarted(kWaitMs));

    // Lit pixels in a band of rows: the menu bar at the top, the status bar at the bottom.
    const auto litShare = [](const QImage& image, int top, int rows) {
        int lit = 0;
        for (int y = std::max(0, top); y < std::min(image.height(), top + rows); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                lit += (image.pixel(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        }
        return static_cast<double>(lit) / (static_cast<double>(image.width()) * rows);
    };
    bool seenWhileLoading = false;
    bool loaded = false;
    QElapsedTimer clock;
    clock.start();
    while (!seenWhileLoading && !loaded && clock.elapsed() < kWaitMs) {
        const ShownWindow shown = FindShownWindow(QStringLiteral("Orvane - "));
        loaded = shown.title == QStringLiteral("Orvane - large.dat");
        if (!loaded && shown.title == QStringLiteral("Orvane - Untitled") &&
            shown.pixels.width() > 600) {
            seenWhileLoading = litShare(shown.pixels, 0, 20) > 0.5 &&
                               litShare(shown.pixels, shown.pixels.height() - 16, 16) > 0.5;
        }
        QTest::qWait(10);
    }
    viewer.terminate();
    viewer.waitForFinished(kWaitMs);
    EXPECT_TRUE(seenWhileLoading) << (loaded ? "black until the volume had loaded"
                                             : "the window did not appear");
}
