// The status bar's lock-key panes follow the keyboard's state in the X server.
#include "GuiTestSupport.h"

#include "X11TestSupport.h"

#include <QTest>

// Sets the X server's Caps Lock and Num Lock and waits for the matching panes to show CAP and NUM
// or go empty.
TEST_F(AppTest, LockKeyPanesFollowTheKeyboard) {
    Start();
    struct Case {
        bool caps;
        bool num;
    };
    // The first two cases swap the keys, so a pane must clear while the other fills; the last
    // leaves both locks off.
    for (const Case c :
         {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        SetLockKeys(c.caps, c.num);
        const QString caps = c.caps ? QStringLiteral("CAP") : QString();
        const QString num = c.num ? QStringLiteral("NUM") : QString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return Frame().StatusBar().PaneText(1) == caps &&
                       Frame().StatusBar().PaneText(2) == num;
            },
            kWaitMs))
            << "caps " << c.caps << " num " << c.num;
        EXPECT_EQ(Frame().StatusBar().PaneText(3), QString());
        EXPECT_EQ(Frame().StatusBar().PaneText(0), QStringLiteral("Ready"));
    }
}
