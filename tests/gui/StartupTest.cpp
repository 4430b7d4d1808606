// Start-up with no argument, and with a file argument.
#include "GuiTestSupport.h"

#include "framework/DocumentBase.h"
#include "renderer/SpectrumRenderer.h"

#include <QFileInfo>
#include <QSettings>
#include <QTest>

// Qt's OpenGL headers must come before the system's.
#include <QOpenGLContext>
#include <GL/gl.h>

// Runs the program from start-up and checks what it shows before and after a volume arrives. Start
// takes the command-line arguments and brings up the window; from then on the tests read the
// frame's title, the status bar, the globals g_noVolume and g_renderer, and pixels grabbed from
// the view. ImageMismatches compares such a grab with the renderer's own image, so 0 means the
// screen shows what was rendered.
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
    // An empty path goes with the Untitled title, yet the volume stays loaded: File New resets the
    // document and leaves the renderer alone.
    EXPECT_EQ(App().Document()->GetPathName(), QString());
    EXPECT_FALSE(g_noVolume);
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
}

TEST_F(AppTest, CommandLineFileThatFailsLeavesAWorkingUntitledProgram) {
    const QString missing = TempPath(QStringLiteral("missing.dat"));
    // Made before Start, so that a box raised during start-up is already watched for.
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

TEST_F(AppTest, ViewportAndProjectionFollowTheViewSize) {
    Start();
    const QSize wanted(800, 600);
    // The frame is larger than the view, so it is resized by the view's shortfall: a 1000 x 700
    // view in a 1000 x 760 frame makes the frame 800 x 660.
    Frame().resize(Frame().size() + (wanted - View().size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().size() == wanted; }, kWaitMs));
    RepaintAndGrab();
    // The view's context is current on this thread, as it always is.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Pixel coordinates map to -1..1, in column-major order: x = 0 gives -1, x = 400 gives 0 and x
    // = 800 gives 1.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 800.0f);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 600.0f);
    EXPECT_FLOAT_EQ(projection[12], -1.0f);
    EXPECT_FLOAT_EQ(projection[13], -1.0f);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
}

TEST_F(AppTest, RendererFollowsTheThreadSettingAndKeepsPlansBesideTheSettings) {
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") +
                           QStringLiteral("/Local AppWizard-Generated Applications");
    {
        // The block ends before Start, because the QSettings destructor writes the value out for
        // the program to read.
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"),
                           QStringLiteral("Orvane"));
        settings.setValue(QStringLiteral("Settings/Threads"), 3);
    }
    Start({SampleVolume()});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(g_renderer.ThreadCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/orvane-fftw-wisdom")));
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
}
