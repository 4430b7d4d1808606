// Window states need a window manager; this executable runs with one.
#include "GuiTestSupport.h"

#include "X11TestSupport.h"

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
