// Start-up with no argument, and with a file argument.
#include "GuiTestSupport.h"

#include "framework/DocumentBase.h"
#include "renderer/SpectrumRenderer.h"

#include <QTest>

TEST_F(AppTest, StartsUntitledMaximisedAndBlack) {
    Start();
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));
    EXPECT_TRUE(Frame().windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);
    EXPECT_TRUE(g_noVolume);
    EXPECT_EQ(Frame().StatusBar().MessageText(), QStringLiteral("Ready"));
}

TEST_F(AppTest, FileNewAfterOpenKeepsTheVolumeAndRenamesTheDocument) {
    Start({SampleVolume()});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - phantom-128.dat"));
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);

    Activate();
    PressKeys(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));
    EXPECT_EQ(App().Document()->GetPathName(), QString());
    EXPECT_FALSE(g_noVolume);
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
}

TEST_F(AppTest, CommandLineFileThatFailsLeavesAWorkingUntitledProgram) {
    const QString missing = TempPath(QStringLiteral("missing.dat"));
    MessageBoxCollector messages;
    Start({missing});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
    EXPECT_TRUE(messages.Seen().front().text.contains(QStringLiteral("missing.dat")));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));
    EXPECT_TRUE(App().RecentFiles().Entries().isEmpty());
    EXPECT_TRUE(Frame().isVisible());

    OpenThroughDialog(SampleVolume());
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - phantom-128.dat"));
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
}
