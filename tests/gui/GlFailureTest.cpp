// The view's OpenGL set-up and tear-down report each failing step in a message
// box, and the program carries on.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include <QTest>

namespace {

struct GlFailureCase {
    const char* name;
    GlFaults faults;
    QStringList atStart;
    QStringList atClose;
};

GlFaults Faults(bool dc, bool format, bool context, bool current, bool done, bool remove) {
    GlFaults faults;
    faults.noDeviceContext = dc;
    faults.noPixelFormat = format;
    faults.noContext = context;
    faults.noMakeCurrent = current;
    faults.noDoneCurrent = done;
    faults.noDeleteContext = remove;
    return faults;
}

void PrintTo(const GlFailureCase& c, std::ostream* out) {
    *out << c.name;
}

const QString kDeleteFailed = QStringLiteral("Could not delete RC");

const GlFailureCase kCases[] = {
    {"NoSurface",
     Faults(true, false, false, false, false, false),
     {QStringLiteral("Error Obtaining DC")},
     {kDeleteFailed}},
    // No pixel format fails silently; there is then no context to delete either.
    {"NoPixelFormat", Faults(false, true, false, false, false, false), {}, {kDeleteFailed}},
    {"NoContext",
     Faults(false, false, true, false, false, false),
     {QStringLiteral("Error Creating RC")},
     {kDeleteFailed}},
    {"NotCurrent",
     Faults(false, false, false, true, false, false),
     {QStringLiteral("Error making RC Current")},
     {}},
    // Every tear-down step runs, whatever became of the one before.
    {"TearDownFails",
     Faults(false, false, false, false, true, true),
     {},
     {QStringLiteral("Could not make RC non-current"), kDeleteFailed}},
};

} // namespace

class GlFailureTest : public AppTest, public ::testing::WithParamInterface<GlFailureCase> {};

TEST_P(GlFailureTest, ShowsTheMessagesOfTheFailingStepsAndCarriesOn) {
    const GlFailureCase& c = GetParam();
    COrvaneView::SetFaultsForNewViews(c.faults);
    MessageBoxCollector messages;
    Start({}, WaitFor::ViewCreated);
    EXPECT_EQ(messages.Texts(), c.atStart);
    for (const SeenMessage& seen : messages.Seen()) {
        EXPECT_EQ(seen.caption, QStringLiteral("Orvane"));
        EXPECT_EQ(seen.buttonCount, 1);
        EXPECT_FALSE(seen.hasIcon);
    }
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));

    // The rest of the program runs its steps as usual.
    OpenThroughDialog(SampleVolume());
    EXPECT_TRUE(g_renderer.HasVolume());
    RightDrag({200, 150}, {{230, 150}});
    EXPECT_NE(g_renderer.m_xEnd.x, -1.1f);

    const qsizetype before = messages.Texts().size();
    Close();
    EXPECT_EQ(messages.Texts().mid(before), c.atClose);
}

INSTANTIATE_TEST_SUITE_P(Steps, GlFailureTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });
