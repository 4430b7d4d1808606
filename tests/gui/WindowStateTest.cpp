// Window states need a window manager; this executable runs with one.
#include "GuiTestSupport.h"

#include "X11TestSupport.h"

#include <QMessageBox>
#include <QScreen>
#include <QTest>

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
