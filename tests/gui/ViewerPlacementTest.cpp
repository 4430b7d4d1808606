// Fit to Window, zoom and the mouse's zoom and pan, in the real window, against the
// lit area of an image that is white everywhere.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <ostream>

namespace {

// The smallest rectangle holding every lit pixel of `grab`, in grab coordinates
// (top row first); an empty rectangle when nothing is lit.
QRect LitBounds(const QImage& grab) {
    int left = grab.width(), right = -1, top = grab.height(), bottom = -1;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            if (qGray(grab.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A cube of one value: every pixel of every view is white.
QString WriteWhiteCube(const QString& path, int edge) {
    WriteVolume(path, edge, edge, edge, [](int, int, int) { return std::int16_t{700}; });
    return path;
}

struct FitCase {
    int frameWidth;
    int frameHeight;
    int edge;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.frameWidth << "x" << c.frameHeight << " edge " << c.edge;
}

class FitTest : public AppTest, public ::testing::WithParamInterface<FitCase> {
protected:
    // Restores the frame to `width` x `height` and waits for the view to follow.
    void ResizeFrame(int width, int height) {
        Frame().showNormal();
        const QSize before = View().size();
        Frame().resize(width, height);
        // A size the frame cannot take leaves the view as it was.
        static_cast<void>(QTest::qWaitFor([&] { return View().size() != before; }, 2000));
        RepaintAndGrab();
    }
};

TEST_P(FitTest, WholeImageLiesInsideTheViewAndCentred) {
    const FitCase& c = GetParam();
    Start();
    OpenThroughDialog(WriteWhiteCube(TempPath(QStringLiteral("white.dat")), c.edge));
    ResizeFrame(c.frameWidth, c.frameHeight);
    Activate();
    PressKeys(QKeyCombination(Qt::Key_F));
    ASSERT_TRUE(View().FitToWindow());
    for (int pass = 0; pass < 2; ++pass) {
        const QImage grab = RepaintAndGrab();
        const QRect lit = LitBounds(grab);
        ASSERT_FALSE(lit.isEmpty());
        const int left = lit.left();
        const int right = grab.width() - 1 - lit.right();
        const int top = lit.top();
        const int bottom = grab.height() - 1 - lit.bottom();
        SCOPED_TRACE(testing::Message()
                     << "view " << grab.width() << "x" << grab.height() << ", image at " << lit.x()
                     << "," << lit.y() << " size " << lit.width() << "x" << lit.height());
        // Inside, with the margin on every side, and centred to within a pixel.
        EXPECT_GE(std::min({left, right, top, bottom}), kFitMargin - 1);
        EXPECT_LE(std::abs(left - right), 1);
        EXPECT_LE(std::abs(top - bottom), 1);
        // As large as fits: the margin is reached across or down.
        EXPECT_LE(std::min(std::min(left, right), std::min(top, bottom)), kFitMargin + 1);
        // Square, as the image is.
        EXPECT_LE(std::abs(lit.width() - lit.height()), 1);
        // The fit follows the window.
        ResizeFrame(c.frameHeight, c.frameWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitTest,
                         ::testing::Values(FitCase{800, 600, 64}, FitCase{500, 900, 64},
                                           FitCase{1000, 900, 128}, FitCase{320, 300, 128},
                                           FitCase{1000, 900, 512}));

TEST_F(AppTest, ActualSizeShowsOneImagePixelPerScreenPixel) {
    Start();
    OpenThroughDialog(WriteWhiteCube(TempPath(QStringLiteral("white.dat")), 64));
    Frame().showNormal();
    Frame().resize(700, 600);
    Activate();
    PressKeys(Qt::CTRL | Qt::Key_1);
    const QRect lit = LitBounds(RepaintAndGrab());
    EXPECT_EQ(lit.size(), QSize(64, 64));
    // Zoom in twice: two levels of the square root of 2 double it.
    PressKeys(Qt::CTRL | Qt::Key_Plus);
    PressKeys(Qt::CTRL | Qt::Key_Equal);
    EXPECT_EQ(LitBounds(RepaintAndGrab()).size(), QSize(128, 128));
    PressKeys(Qt::CTRL | Qt::Key_Minus);
    PressKeys(Qt::CTRL | Qt::Key_Minus);
    EXPECT_EQ(LitBounds(RepaintAndGrab()).size(), QSize(64, 64));
}

TEST_F(AppTest, DefaultSizeReturnsToTheUsualPlace) {
    Start();
    OpenThroughDialog(SampleVolume());
    const QImage usual = RepaintAndGrab();
    ASSERT_EQ(ImageMismatches(usual, g_renderer), 0);
    Activate();
    PressKeys(QKeyCombination(Qt::Key_F));
    PressKeys(Qt::CTRL | Qt::Key_Plus);
    EXPECT_NE(RepaintAndGrab(), usual);
    QMenu* menu = OpenMenu(QStringLiteral("View"));
    ClickMenuItem(menu, App().Router().FindAction(ID_VIEW_DEFAULT_SIZE));
    EXPECT_EQ(RepaintAndGrab(), usual);
    EXPECT_FALSE(View().FitToWindow());
}

void Wheel(QWindow* window, QPoint at, int delta) {
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

TEST_F(AppTest, WithEveryNewSettingOffWheelMiddleButtonAndFileNewLeaveTheImage) {
    Start();
    OpenThroughDialog(SampleVolume());
    const QImage before = RepaintAndGrab();
    const std::vector<std::uint8_t> image(g_renderer.m_image.get(),
                                          g_renderer.m_image.get() + g_renderer.m_image.size());
    Wheel(&View(), {300, 200}, 120);
    Wheel(&View(), {300, 200}, -360);
    QTest::mousePress(&View(), Qt::MiddleButton, {}, {300, 200});
    QTest::mouseMove(&View(), {340, 260});
    QTest::mouseRelease(&View(), Qt::MiddleButton, {}, {340, 260});
    EXPECT_FALSE(View().IsPanning());
    EXPECT_EQ(RepaintAndGrab(), before);
    Activate();
    PressKeys(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(RepaintAndGrab(), before);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), g_renderer.m_image.get()));
    EXPECT_EQ(View().Placement(), COrvaneView::PlacementMode::Default);
}

TEST_F(AppTest, MouseZoomAndPanZoomsAboutThePointerAndPans) {
    Start();
    OpenThroughDialog(WriteWhiteCube(TempPath(QStringLiteral("white.dat")), 64));
    QMenu* menu = OpenMenu(QStringLiteral("View"));
    ClickMenuItem(menu, App().Router().FindAction(ID_VIEW_MOUSE_ZOOM_PAN));
    ASSERT_TRUE(View().MouseZoomAndPan());
    // The default image covers x 250 ... 377 and, from the top, h - 228 ... h - 101.
    const QRect before = LitBounds(RepaintAndGrab());
    ASSERT_EQ(before.size(), QSize(128, 128));
    // Two notches in at the image's lower-left corner: the corner stays put.
    Wheel(&View(), before.bottomLeft(), 240);
    const QRect zoomed = LitBounds(RepaintAndGrab());
    EXPECT_EQ(zoomed.size(), QSize(256, 256));
    EXPECT_LE((zoomed.bottomLeft() - before.bottomLeft()).manhattanLength(), 2);
    // A middle-button drag moves it by the drag.
    QTest::mousePress(&View(), Qt::MiddleButton, {}, {400, 300});
    QTest::mouseMove(&View(), {370, 340});
    QTest::mouseRelease(&View(), Qt::MiddleButton, {}, {370, 340});
    const QRect panned = LitBounds(RepaintAndGrab());
    EXPECT_EQ(panned.topLeft() - zoomed.topLeft(), QPoint(-30, 40));
    EXPECT_EQ(panned.size(), zoomed.size());
    // Past the left edge: the part still inside is drawn.
    QTest::mousePress(&View(), Qt::MiddleButton, {}, {400, 300});
    QTest::mouseMove(&View(), {400 - panned.left() - 100, 300});
    QTest::mouseRelease(&View(), Qt::MiddleButton, {}, {400 - panned.left() - 100, 300});
    const QRect cut = LitBounds(RepaintAndGrab());
    EXPECT_EQ(cut.left(), 0);
    EXPECT_EQ(cut.width(), panned.width() - 100);
    EXPECT_EQ(cut.height(), panned.height());
}

} // namespace
