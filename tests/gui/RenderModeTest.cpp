// View > High Quality and View > Wide Field as the user reaches them: the key Q and the
// menu, the frame and exposure kept, the image on screen, the choice kept for next time.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace {

bool SameImage(const CSpectrumRenderer& a, const CSpectrumRenderer& b) {
    return a.m_image.size() == b.m_image.size() &&
           std::equal(a.m_image.get(), a.m_image.get() + a.m_image.size(), b.m_image.get());
}

} // namespace

TEST_F(AppTest, HighQualityAndWideFieldSwitchKeepTheFrameAndAreRemembered) {
    Start();
    OpenThroughDialog(SampleVolume());
    RightDrag({300, 200}, {{330, 200}, {330, 215}});
    const std::int32_t exposure = g_exposureShift;
    ASSERT_NE(exposure, 0);

    // What the quality mode must show: the same file, frame and exposure.
    CSpectrumRenderer expected;
    expected.SetRenderMode(RenderMode::Quality);
    expected.LoadVolume(std::filesystem::path(QFile::encodeName(SampleVolume()).toStdString()));
    expected.RotateY(30.0f);
    expected.RotateX(15.0f);
    ExpectSameFrame(g_renderer, expected);

    QAction* quality = App().Router().FindAction(ID_VIEW_HIGH_QUALITY);
    ASSERT_NE(quality, nullptr);
    EXPECT_FALSE(quality->isChecked());
    // The volume is read again while the switch runs: what the status bar says then.
    QString statusDuringSwitch;
    g_renderer.SetSourceOpener([&](const std::filesystem::path& path, const VolumeChoice& choice) {
        statusDuringSwitch = Frame().StatusBar().PaneText(0);
        return OpenVolumeSource(path, choice);
    });
    PressKeys(QKeyCombination(Qt::Key_Q));
    EXPECT_EQ(statusDuringSwitch, QStringLiteral("Transforming for High Quality\u2026"));
    ASSERT_EQ(g_renderer.CurrentRenderMode(), RenderMode::Quality);
    EXPECT_TRUE(quality->isChecked());
    EXPECT_EQ(g_exposureShift, exposure);
    expected.RenderSlice();
    ExpectSameFrame(g_renderer, expected);
    EXPECT_TRUE(SameImage(g_renderer, expected));
    EXPECT_EQ(ImageMismatches(GrabPresentedFrame(), g_renderer), 0);
    EXPECT_EQ(Frame().StatusBar().PaneText(0), QStringLiteral("Ready"));

    QMenu* view = OpenMenu(QStringLiteral("View"));
    ClickMenuItem(view, App().Router().FindAction(ID_VIEW_WIDE_FIELD));
    ASSERT_TRUE(g_renderer.WideField());
    EXPECT_EQ(g_renderer.m_imageWidth, 192);
    EXPECT_EQ(g_renderer.m_imageHeight, 192);
    expected.SetWideField(true);
    EXPECT_TRUE(SameImage(g_renderer, expected));
    // The larger image is drawn at the same place and zoom: every pixel of it that the
    // view has room for.
    const QImage grab = RepaintAndGrab();
    const int offView =
        std::max(0, 2 * 192 + 250 - grab.width()) * 2 * 192 +
        std::max(0, 2 * 192 + 100 - grab.height()) * 2 * 192 -
        std::max(0, 2 * 192 + 250 - grab.width()) * std::max(0, 2 * 192 + 100 - grab.height());
    EXPECT_EQ(ImageMismatches(grab, g_renderer), offView);

    // Dragging goes on in the chosen mode and field.
    RightDrag({300, 200}, {{310, 200}});
    expected.Turn(10.0f, 0.0f);
    EXPECT_TRUE(SameImage(g_renderer, expected));

    // Both choices are kept for the next start, which prepares volumes that way.
    Close();
    ResetProcessState();
    EXPECT_TRUE(QSettings().value(QStringLiteral("Settings/HighQuality")).toBool());
    EXPECT_TRUE(QSettings().value(QStringLiteral("Settings/WideField")).toBool());
    Start({SampleVolume()});
    Activate();
    EXPECT_EQ(g_renderer.CurrentRenderMode(), RenderMode::Quality);
    EXPECT_TRUE(g_renderer.WideField());
    EXPECT_EQ(g_renderer.m_imageWidth, 192);
    EXPECT_FALSE(g_renderer.m_spectrum);

    // And back: today's fast image of the default view, in today's field.
    PressKeys(QKeyCombination(Qt::Key_Q));
    ClickMenuItem(OpenMenu(QStringLiteral("View")), App().Router().FindAction(ID_VIEW_WIDE_FIELD));
    EXPECT_EQ(g_renderer.CurrentRenderMode(), RenderMode::Fast);
    CSpectrumRenderer fast;
    fast.OpenVolume(std::filesystem::path(QFile::encodeName(SampleVolume()).toStdString()));
    EXPECT_TRUE(SameImage(g_renderer, fast));
    EXPECT_FALSE(QSettings().value(QStringLiteral("Settings/HighQuality")).toBool());
}
