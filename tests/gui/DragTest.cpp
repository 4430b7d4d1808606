// The right-button drag, as the user does it, against the renderer's own rotations.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>

namespace {

// A second renderer on the same file, turned by hand, is what a drag must show.
struct Expected {
    CSpectrumRenderer renderer;

    explicit Expected(const QString& path) {
        renderer.LoadVolume(std::filesystem::path(QFile::encodeName(path).toStdString()));
    }
    void Render() { renderer.RenderSlice(); }
};

} // namespace

TEST_F(AppTest, BeforeTheFirstOpenADragChangesNothing) {
    Start();
    RightDrag({300, 200}, {{390, 200}, {390, 260}});
    EXPECT_FALSE(View().IsDragging());
    CSpectrumRenderer untouched;
    ExpectSameFrame(g_renderer, untouched);
    EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);
}

TEST_F(AppTest, DraggingNinetyPixelsRightShowsOneQuarterTurnAboutY) {
    Start();
    OpenThroughDialog(SampleVolume());
    Expected expected(SampleVolume());
    expected.renderer.RotateY(90.0f);
    expected.renderer.RotateX(0.0f);
    expected.Render();

    QTest::mousePress(&View(), Qt::RightButton, {}, {200, 150});
    EXPECT_TRUE(View().IsDragging());
    QTest::mouseMove(&View(), {290, 150});
    ExpectSameFrame(g_renderer, expected.renderer);
    ASSERT_EQ(g_renderer.m_image.size(), expected.renderer.m_image.size());
    EXPECT_TRUE(std::equal(g_renderer.m_image.get(),
                           g_renderer.m_image.get() + g_renderer.m_image.size(),
                           expected.renderer.m_image.get()));
    EXPECT_EQ(ImageMismatches(GrabPresentedFrame(), expected.renderer), 0);

    // The release ends the drag and renders nothing new.
    QTest::mouseRelease(&View(), Qt::RightButton, {}, {290, 150});
    EXPECT_FALSE(View().IsDragging());
    QTest::mouseMove(&View(), {320, 170});
    ExpectSameFrame(g_renderer, expected.renderer);
}

TEST_F(AppTest, ASecondRightPressDuringADragChangesNothing) {
    Start();
    OpenThroughDialog(SampleVolume());
    Expected expected(SampleVolume());
    // Down at 200, move to 210, press again at 250, move to 260: one drag from 200.
    expected.renderer.RotateY(10.0f);
    expected.renderer.RotateX(5.0f);
    expected.renderer.RotateY(50.0f);
    expected.renderer.RotateX(0.0f);

    QTest::mousePress(&View(), Qt::RightButton, {}, {200, 150});
    QTest::mouseMove(&View(), {210, 155});
    // Sent straight to the view: Qt would otherwise first move the pointer to the
    // press position, as motion that the window system compressed away would not.
    const QPointF secondPress(250, 155);
    QMouseEvent press(QEvent::MouseButtonPress, secondPress, View().mapToGlobal(secondPress),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&View(), &press);
    EXPECT_TRUE(View().IsDragging());
    QTest::mouseMove(&View(), {260, 155});
    ExpectSameFrame(g_renderer, expected.renderer);
    QTest::mouseRelease(&View(), Qt::RightButton, {}, {260, 155});
    EXPECT_FALSE(View().IsDragging());
}

TEST_F(AppTest, OtherButtonsDoNotTurnTheView) {
    Start();
    OpenThroughDialog(SampleVolume());
    CSpectrumRenderer untouched;
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        QTest::mousePress(&View(), button, {}, {200, 150});
        QTest::mouseMove(&View(), {260, 190});
        QTest::mouseRelease(&View(), button, {}, {260, 190});
    }
    EXPECT_FALSE(View().IsDragging());
    ExpectSameFrame(g_renderer, untouched);
}

TEST_F(AppTest, OpeningAgainAfterADragShowsTheDefaultOrientation) {
    Start();
    OpenThroughDialog(SampleVolume());
    const std::vector<std::uint8_t> first(g_renderer.m_image.get(),
                                          g_renderer.m_image.get() + g_renderer.m_image.size());
    RightDrag({200, 150}, {{240, 170}});
    OpenThroughDialog(SampleVolume());
    CSpectrumRenderer untouched;
    ExpectSameFrame(g_renderer, untouched);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), g_renderer.m_image.get()));
}
