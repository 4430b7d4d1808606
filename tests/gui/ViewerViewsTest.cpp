// Reset View, the presets, keyboard turns, the Image menu and the readout, driven as
// a user does and checked against a second renderer or a first picture.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace {

// Copies the pixels into a vector of its own, so a later render into the same renderer cannot
// alter what was saved, and two images compare with a plain ==.
std::vector<std::uint8_t> ImageBytes(const CSpectrumRenderer& renderer) {
    return {renderer.m_image.get(), renderer.m_image.get() + renderer.m_image.size()};
}

// A second renderer on the same file, opened as File Open does.
struct Expected {
    CSpectrumRenderer renderer;
    // QFile::encodeName gives the name as the bytes the file system uses, and the path is built
    // from those bytes, so a name outside ASCII still reaches the same file.
    explicit Expected(const QString& path) {
        renderer.OpenVolume(std::filesystem::path(QFile::encodeName(path).toStdString()));
    }
};

// The first picture is the reference. The drag must be seen to change it before Home is pressed,
// otherwise a Home that did nothing would pass as well.
TEST_F(AppTest, ResetViewAfterADragGivesTheDefaultImagePixelForPixel) {
    Start();
    OpenThroughDialog(SampleVolume());
    const QImage first = RepaintAndGrab();
    RightDrag({200, 150}, {{240, 170}, {260, 120}});
    ASSERT_NE(RepaintAndGrab(), first);
    Activate();
    PressKeys(QKeyCombination(Qt::Key_Home));
    EXPECT_EQ(RepaintAndGrab(), first);
    // A newly constructed renderer with no volume open stands for the default view, so this
    // compares the view itself, apart from the pixels already compared above.
    ExpectSameFrame(g_renderer, CSpectrumRenderer());
}

TEST_F(AppTest, ArrowKeysEqualTheSameDrag) {
    Start();
    OpenThroughDialog(SampleVolume());
    Activate();
    // A plain arrow counts as one pixel of drag and an arrow with Shift as ten. Across, the steps
    // add up to 1 + 1 - 10 = -8, and down to -1 + 10 + 1 = 10, which is where the drag below ends:
    // from 300,200 to 292,210.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_Right),
          QKeyCombination(Qt::Key_Up), Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Down,
          QKeyCombination(Qt::Key_Down)}) {
        PressKeys(keys);
    }
    // This points at the live renderer and is no copy, so the image bytes have to be taken before
    // Home and the drag render over them.
    const CSpectrumRenderer* byKeys = &g_renderer;
    const std::vector<std::uint8_t> keyImage = ImageBytes(*byKeys);
    // Holds just the eye and the three end vectors of the view the keys reached; its other members
    // keep their constructed values.
    CSpectrumRenderer keyFrame;
    keyFrame.m_eye = g_renderer.m_eye;
    keyFrame.m_xEnd = g_renderer.m_xEnd;
    keyFrame.m_yEnd = g_renderer.m_yEnd;
    keyFrame.m_zEnd = g_renderer.m_zEnd;
    const QImage keyScreen = RepaintAndGrab();

    // Home puts back the view the keys started from. Without it the drag would add its turn to
    // theirs. The drag then takes the steps one by one in the same order, since turns made in
    // another order need not end in the same view.
    PressKeys(QKeyCombination(Qt::Key_Home));
    // The same steps as pixels of drag: right, right, up, ten left, ten down, down.
    RightDrag({300, 200}, {{301, 200}, {302, 200}, {302, 199}, {292, 199}, {292, 209}, {292, 210}});
    ExpectSameFrame(g_renderer, keyFrame);
    EXPECT_EQ(ImageBytes(g_renderer), keyImage);
    EXPECT_EQ(RepaintAndGrab(), keyScreen);
}

struct PresetCase {
    QKeyCombination keys;
    ViewPreset preset;
};

// GoogleTest finds this by the argument's type and prints the preset's name in place of the raw
// bytes of the case.
void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << ViewPresetName(c.preset);
}

class PresetKeyTest : public AppTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PresetKeyTest, ShowsThePresetsImage) {
    const PresetCase& c = GetParam();
    Start();
    OpenThroughDialog(SampleVolume());
    // Turns the view away from where it opened, so a key that did nothing fails even for a preset
    // that looks like the opening view.
    RightDrag({200, 150}, {{233, 171}});
    Activate();
    PressKeys(c.keys);
    Expected expected(SampleVolume());
    expected.renderer.SetPresetView(c.preset);
    // The preset is rendered explicitly here, so that the expected image is formed before it is
    // compared.
    expected.renderer.RenderSlice();
    ExpectSameFrame(g_renderer, expected.renderer);
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), expected.renderer), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, PresetKeyTest,
                         ::testing::Values(PresetCase{Qt::CTRL | Qt::Key_2, ViewPreset::Front},
                                           PresetCase{Qt::CTRL | Qt::Key_3, ViewPreset::Back},
                                           PresetCase{Qt::CTRL | Qt::Key_4, ViewPreset::Left},
                                           PresetCase{Qt::CTRL | Qt::Key_5, ViewPreset::Right},
                                           PresetCase{Qt::CTRL | Qt::Key_6, ViewPreset::Top},
                                           PresetCase{Qt::CTRL | Qt::Key_7, ViewPreset::Bottom}));

struct ContrastCase {
    // Also becomes the end of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char* name;
    CommandId command;
    // A plain function pointer: the lambdas below convert to it because they capture nothing.
    void (*apply)(CSpectrumRenderer&);
};

void PrintTo(const ContrastCase& c, std::ostream* os) {
    *os << c.name;
}

class ContrastMenuTest : public AppTest, public ::testing::WithParamInterface<ContrastCase> {};

TEST_P(ContrastMenuTest, ShowsWhatTheRendererForms) {
    const ContrastCase& c = GetParam();
    Start();
    OpenThroughDialog(SampleVolume());
    QMenu* menu = OpenMenu(QStringLiteral("Image"));
    ASSERT_NE(menu, nullptr);
    ClickMenuItem(menu, App().Router().FindAction(c.command));
    Expected expected(SampleVolume());
    c.apply(expected.renderer);
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), expected.renderer), 0);
    // A turn keeps the contrast.
    RightDrag({200, 150}, {{220, 160}});
    // One unit of turn per pixel of drag: 200,150 to 220,160 is 20 across and 10 down. The same
    // expected renderer is used again, so the contrast applied above carries into this image.
    expected.renderer.Turn(20.0f, 10.0f);
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), expected.renderer), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ContrastMenuTest,
    ::testing::Values(
        ContrastCase{"brighter", ID_IMAGE_BRIGHTER,
                     [](CSpectrumRenderer& r) { r.StepExposure(1); }},
        ContrastCase{"darker", ID_IMAGE_DARKER, [](CSpectrumRenderer& r) { r.StepExposure(-1); }},
        ContrastCase{"auto", ID_IMAGE_AUTO_CONTRAST,
                     [](CSpectrumRenderer& r) { r.AutoContrast(); }},
        ContrastCase{"invert", ID_IMAGE_INVERT, [](CSpectrumRenderer& r) { r.SetInvert(true); }},
        ContrastCase{"adjust", ID_IMAGE_ADJUST_EVERY_VIEW,
                     [](CSpectrumRenderer& r) { r.SetAdjustOnEveryView(true); }}),
    [](const auto& each) { return std::string(each.param.name); });

TEST_F(AppTest, ResetContrastReturnsToTheFirstImage) {
    Start();
    OpenThroughDialog(SampleVolume());
    const QImage first = RepaintAndGrab();
    Activate();
    PressKeys(Qt::CTRL | Qt::Key_Up);
    PressKeys(QKeyCombination(Qt::Key_A));
    // Shows that the two keys together changed the picture; without it the reset would have
    // nothing to undo.
    ASSERT_NE(RepaintAndGrab(), first);
    QMenu* menu = OpenMenu(QStringLiteral("Image"));
    ClickMenuItem(menu, App().Router().FindAction(ID_IMAGE_RESET_CONTRAST));
    EXPECT_EQ(RepaintAndGrab(), first);
}

TEST_F(AppTest, ReadoutShowsVolumeDirectionContrastAndTimeAndIsKept) {
    Start();
    OpenThroughDialog(SampleVolume());
    auto* pane = Frame().findChild<QLabel*>(QStringLiteral("readoutPane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isVisible()) << "off by default";
    QMenu* menu = OpenMenu(QStringLiteral("View"));
    ClickMenuItem(menu, App().Router().FindAction(ID_VIEW_READOUT));
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->isVisible(); }, kWaitMs));
    EXPECT_TRUE(pane->text().startsWith(QStringLiteral("128 \u00d7 128 \u00d7 128 in 128\u00b3")))
        << pane->text().toStdString();
    EXPECT_TRUE(pane->text().contains(QStringLiteral("azimuth 0.0\u00b0, elevation 0.0\u00b0")));
    // The number is read from the program's current exposure, so the check does not depend on what
    // the sample volume happens to give.
    EXPECT_TRUE(pane->text().contains(QStringLiteral("exposure %1").arg(g_exposureShift)));
    EXPECT_TRUE(pane->text().contains(QStringLiteral(" ms")));
    // Left of the lock indicators.
    auto* caps =
        Frame().findChild<QLabel*>(QStringLiteral("indicator%1").arg(ID_INDICATOR_CAPS, 0, 16));
    ASSERT_NE(caps, nullptr);
    // Geometry is relative to the parent widget, so the two edges are comparable as long as both
    // labels share a parent.
    EXPECT_LT(pane->geometry().right(), caps->geometry().left());

    Activate();
    // Ten steps at one degree each, hence azimuth 10.0.
    PressKeys(Qt::SHIFT | Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor(
        [pane] { return pane->text().contains(QStringLiteral("azimuth 10.0\u00b0")); }, kWaitMs))
        << pane->text().toStdString();
    Activate();
    // Clears the azimuth of 10 first; otherwise the upward turn would not read azimuth 0.0 with
    // elevation 10.0.
    PressKeys(QKeyCombination(Qt::Key_Home));
    PressKeys(Qt::SHIFT | Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor(
        [pane] {
            return pane->text().contains(QStringLiteral("azimuth 0.0\u00b0, elevation 10.0\u00b0"));
        },
        kWaitMs))
        << pane->text().toStdString();

    // Closing, resetting and starting again stands for a second run of the program, so the pane
    // can show only if the setting was stored. The label is looked up afresh because the old
    // pointer belongs to the closed window.
    Close();
    ResetProcessState();
    Start();
    pane = Frame().findChild<QLabel*>(QStringLiteral("readoutPane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([pane] { return pane->isVisible(); }, kWaitMs));
    EXPECT_TRUE(App().Router().FindAction(ID_VIEW_READOUT)->isChecked());
}

TEST_F(AppTest, FitAndMouseZoomCheckMarksAreKept) {
    Start();
    // Both are off at first, so finding them on after the restart cannot be a matter of defaults.
    EXPECT_FALSE(View().FitToWindow());
    EXPECT_FALSE(View().MouseZoomAndPan());
    for (const CommandId id : {ID_VIEW_FIT_TO_WINDOW, ID_VIEW_MOUSE_ZOOM_PAN}) {
        QMenu* menu = OpenMenu(QStringLiteral("View"));
        ClickMenuItem(menu, App().Router().FindAction(id));
    }
    Close();
    ResetProcessState();
    Start();
    EXPECT_TRUE(View().FitToWindow());
    EXPECT_TRUE(View().MouseZoomAndPan());
    QMenu* menu = OpenMenu(QStringLiteral("View"));
    EXPECT_TRUE(App().Router().FindAction(ID_VIEW_FIT_TO_WINDOW)->isChecked());
    EXPECT_TRUE(App().Router().FindAction(ID_VIEW_MOUSE_ZOOM_PAN)->isChecked());
    menu->close();
}

TEST_F(AppTest, ControlsWindowListsEveryKeyAndTheMouseControls) {
    Start();
    QStringList texts;
    // Registered before the menu click, because a modal dialog can hold up the click until it is
    // closed. The handler gathers the label texts and closes the dialog itself.
    const auto seen = OnNextModal([&texts](QWidget* modal) {
        for (const QLabel* label : modal->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        modal->close();
    });
    QMenu* menu = OpenMenu(QStringLiteral("Help"));
    ClickMenuItem(menu, App().Router().FindAction(ID_HELP_CONTROLS));
    ASSERT_TRUE(QTest::qWaitFor([seen] { return *seen; }, kWaitMs));
    // The list is searched for whole label texts, not for parts of them, so each control and each
    // effect needs a label of its own.
    for (const ControlEntry& entry : OrvaneControls()) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(entry.control))) << entry.control;
        EXPECT_TRUE(texts.contains(QString::fromUtf8(entry.effect))) << entry.effect;
    }
    // Named here independently of the table, so an empty table, which would pass the loop above,
    // fails.
    for (const char* control : {"Right-button drag", "Home", "A", "Ctrl+E", "Q"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(control))) << control;
    }
    // Every key that does something in this window has its line.
    for (const AcceleratorEntry& accelerator : App().Resources().accelerators) {
        const QAction* action = App().Router().FindAction(accelerator.id);
        // Keys without an action, or whose action is disabled at this moment, need no line.
        if (action == nullptr || !action->isEnabled()) {
            continue;
        }
        // Matched by command and not by key text, so one entry can cover several keys that share a
        // command.
        const bool described =
            std::any_of(OrvaneControls().begin(), OrvaneControls().end(),
                        [&accelerator](const ControlEntry& entry) {
                            return std::find(entry.commands.begin(), entry.commands.end(),
                                             accelerator.id) != entry.commands.end();
                        });
        EXPECT_TRUE(described) << QKeySequence(accelerator.keys).toString().toStdString();
    }
    // Home as it behaves: the first view, which for an oriented volume is the front.
    const qsizetype home = texts.indexOf(QStringLiteral("Home"));
    ASSERT_GE(home, 0);
    ASSERT_LT(home + 1, texts.size());
    EXPECT_TRUE(texts[home + 1].contains(QStringLiteral("orientation")))
        << texts[home + 1].toStdString();
    EXPECT_TRUE(texts[home + 1].contains(QStringLiteral("front"))) << texts[home + 1].toStdString();
}

} // namespace
