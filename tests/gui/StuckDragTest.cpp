// A right-button drag whose release never reaches the view: a menu or a message box
// that opens mid-drag takes the pointer (and the release), and a load replaces the
// volume under it. Afterwards plain mouse moves must not turn the view: the number of
// presented frames stays as it was.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

struct Interruption {
    const char* label;
    // Runs between the right press and the moves; the release is never sent.
    std::function<void(AppTest& test)> act;
};

void PrintTo(const Interruption& c, std::ostream* os) {
    *os << c.label;
}

// A move as the window system reports it once the button is up.
void MoveWithoutButtons(QWindow& view, QPoint point) {
    QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
}

class StuckDragTest : public AppTest, public ::testing::WithParamInterface<Interruption> {
public:
    using AppTest::Activate;
    using AppTest::App;
    using AppTest::PressKeys;
    using AppTest::SampleVolume;
    using AppTest::View;
};

const Interruption kInterruptions[] = {
    {"MenuByAltF",
     [](AppTest& test) {
         auto& t = static_cast<StuckDragTest&>(test);
         t.Activate();
         t.PressKeys(Qt::ALT | Qt::Key_F);
         ASSERT_TRUE(
             QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kWaitMs));
         QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
         ASSERT_TRUE(
             QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, kWaitMs));
     }},
    {"MessageBox",
     [](AppTest& test) {
         auto& t = static_cast<StuckDragTest&>(test);
         MessageBoxCollector messages;
         QTimer::singleShot(0, &t.View(), [&t] { t.View().MessageBox(QStringLiteral("Note")); });
         ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
         ASSERT_TRUE(
             QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
     }},
    {"Load",
     [](AppTest& test) {
         auto& t = static_cast<StuckDragTest&>(test);
         ASSERT_TRUE(t.App().OpenDocumentFile(t.SampleVolume()));
     }},
    {"ReleaseLostWithoutAWindow", [](AppTest&) {}},
};

TEST_P(StuckDragTest, PlainMovesAfterwardsDoNotTurnTheView) {
    Start();
    OpenThroughDialog(SampleVolume());
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    QTest::mousePress(&View(), Qt::RightButton, {}, {200, 150});
    ASSERT_TRUE(View().IsDragging());
    GetParam().act(*this);
    if (std::string(GetParam().label) != "ReleaseLostWithoutAWindow") {
        // Ended by the interruption itself, before any move.
        EXPECT_FALSE(View().IsDragging());
    }

    // The window that took the pointer has closed, and the view repaints what it
    // covered when the X server says so: wait until that has happened.
    int frames = -1;
    for (int waited = 0; waited < kWaitMs && frames != View().PresentedFrames(); waited += 300) {
        frames = View().PresentedFrames();
        QTest::qWait(300);
    }
    const Vec3 xEnd = g_renderer.m_xEnd;
    for (int step = 1; step <= 5; ++step) {
        MoveWithoutButtons(View(), {200 + 20 * step, 150 + 7 * step});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View().IsPaintPending(); }, kWaitMs));
    EXPECT_FALSE(View().IsDragging());
    EXPECT_EQ(View().PresentedFrames(), frames);
    EXPECT_EQ(g_renderer.m_xEnd.x, xEnd.x);
    EXPECT_EQ(g_renderer.m_xEnd.z, xEnd.z);

    // A new drag still works.
    QTest::mouseRelease(&View(), Qt::RightButton, {}, {300, 185});
    RightDrag({200, 150}, {{260, 150}});
    EXPECT_NE(g_renderer.m_xEnd.x, xEnd.x);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, StuckDragTest, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
