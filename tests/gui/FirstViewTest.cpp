// The first view of a volume as the viewer shows it with no setting changed, and with
// each choice made: a .dat volume in the fast mode at its own size with the exposure
// rule, every other format in the quality mode, fitted, with the percentile window;
// Reset Contrast back to that window; Image > CT Numbers converting the volume on
// screen; and orvane-render writing the image the viewer shows.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/VolumeFiles.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

void Store(const std::map<const char*, bool>& values) {
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"),
                       QStringLiteral("Orvane"));
    for (const auto& [key, value] : values) {
        settings.setValue(QLatin1String(key), value);
    }
}

QString Native(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray(path.c_str()));
}

struct FirstViewCase {
    const char* name;
    bool dat; // the sample .dat volume, else a NIfTI test volume
    std::map<const char*, bool> settings;
    bool quality;
    bool fitted;
    bool windowed;
};

const FirstViewCase kFirstViews[] = {
    {"DatUnset", true, {}, false, false, false},
    {"NiftiUnset", false, {}, true, true, true},
    {"NiftiFastAtItsOwnSize",
     false,
     {{"Settings/HighQuality", false}, {"Settings/FitToWindow", false}},
     false,
     false,
     true},
    {"DatQualityFitted",
     true,
     {{"Settings/HighQuality", true}, {"Settings/FitToWindow", true}},
     true,
     true,
     false},
};

void PrintTo(const FirstViewCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstViewTest : public AppTest, public ::testing::WithParamInterface<FirstViewCase> {};

TEST_P(FirstViewTest, OpensInTheModePlacementAndContrastChosenOrAutomatic) {
    const FirstViewCase& c = GetParam();
    Store(c.settings);
    const QString volume = c.dat ? SampleVolume() : Native(TestVolumes() / "int16.nii");
    Start({volume});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(g_renderer.CurrentRenderMode() == RenderMode::Quality, c.quality);
    EXPECT_EQ(View().FitToWindow(), c.fitted);
    EXPECT_EQ(g_renderer.Contrast().windowed, c.windowed);
    EXPECT_EQ(App().Router().FindAction(ID_VIEW_HIGH_QUALITY)->isChecked(), c.quality);
    EXPECT_EQ(App().Router().FindAction(ID_VIEW_FIT_TO_WINDOW)->isChecked(), c.fitted);
    EXPECT_GT(LitPixels(RepaintAndGrab()), 0);
    // Opening it again by File Open gives the same first view.
    OpenThroughDialog(volume);
    EXPECT_EQ(g_renderer.CurrentRenderMode() == RenderMode::Quality, c.quality);
    EXPECT_EQ(View().FitToWindow(), c.fitted);
    EXPECT_EQ(g_renderer.Contrast().windowed, c.windowed);
}

INSTANTIATE_TEST_SUITE_P(Settings, FirstViewTest, ::testing::ValuesIn(kFirstViews),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AppTest, ResetContrastReturnsToTheFirstWindowOfAScannerVolume) {
    Start({Native(TestVolumes() / "int16.nii")});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    ASSERT_TRUE(g_renderer.Contrast().windowed);
    const DisplayWindow first = g_renderer.Contrast().window;
    const std::vector<std::uint8_t> firstImage(
        g_renderer.m_image.get(), g_renderer.m_image.get() + g_renderer.m_image.size());
    ClickMenuItem(OpenMenu(QStringLiteral("Image")), App().Router().FindAction(ID_IMAGE_BRIGHTER));
    EXPECT_NE(g_renderer.Contrast().window.maximum, first.maximum);
    ClickMenuItem(OpenMenu(QStringLiteral("Image")),
                  App().Router().FindAction(ID_IMAGE_RESET_CONTRAST));
    EXPECT_TRUE(g_renderer.Contrast().windowed);
    EXPECT_EQ(g_renderer.Contrast().window.minimum, first.minimum);
    EXPECT_EQ(g_renderer.Contrast().window.maximum, first.maximum);
    EXPECT_EQ(std::vector<std::uint8_t>(g_renderer.m_image.get(),
                                        g_renderer.m_image.get() + g_renderer.m_image.size()),
              firstImage);
}

// Air around a water cube, in Hounsfield units.
std::int16_t WaterInAir(int x, int y, int z) {
    const bool inside = x >= 5 && x < 11 && y >= 5 && y < 11 && z >= 5 && z < 11;
    return static_cast<std::int16_t>(inside ? 0 : -1000);
}

TEST_F(AppTest, CtNumbersAreRecognisedAndTheMenuTurnsTheConversionOffAndOn) {
    const QString volume = TempPath(QStringLiteral("water.mha"));
    WriteMetaImage(QFile::encodeName(volume).toStdString(), 16, 16, 16, "1 1 1", WaterInAir);
    Start({volume});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_TRUE(g_renderer.Geometry().ctConverted);
    EXPECT_TRUE(Frame().StatusBar().PaneText(0).contains(QStringLiteral("CT numbers recognised")))
        << Frame().StatusBar().PaneText(0).toStdString();
    QAction* ctNumbers = App().Router().FindAction(ID_IMAGE_CT_NUMBERS);
    ASSERT_NE(ctNumbers, nullptr);
    EXPECT_TRUE(ctNumbers->isCheckable());
    EXPECT_TRUE(ctNumbers->isChecked());
    // Air is 0 once converted: no ray sum below the quality kernel's faint ringing.
    EXPECT_GT(g_renderer.RealRange().first, -1.0f);

    ClickMenuItem(OpenMenu(QStringLiteral("Image")), ctNumbers);
    ASSERT_TRUE(g_renderer.HasVolume());
    EXPECT_FALSE(g_renderer.Geometry().ctConverted);
    EXPECT_FALSE(ctNumbers->isChecked());
    EXPECT_LT(g_renderer.RealRange().first, -100.0f); // the file's own values again
    EXPECT_TRUE(g_renderer.Contrast().windowed);      // the first contrast chosen again
    EXPECT_GT(LitPixels(RepaintAndGrab()), 0);

    ClickMenuItem(OpenMenu(QStringLiteral("Image")), ctNumbers);
    EXPECT_TRUE(g_renderer.Geometry().ctConverted);
    EXPECT_TRUE(ctNumbers->isChecked());
}

TEST_F(AppTest, TheSettingForcesCtNumbersOffForAVolumeThatHasThem) {
    Store({{"Settings/CtConversion", false}});
    const QString volume = TempPath(QStringLiteral("water.mha"));
    WriteMetaImage(QFile::encodeName(volume).toStdString(), 16, 16, 16, "1 1 1", WaterInAir);
    Start({volume});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_FALSE(g_renderer.Geometry().ctConverted);
    EXPECT_FALSE(App().Router().FindAction(ID_IMAGE_CT_NUMBERS)->isChecked());
}

// The viewer's first image of a NIfTI volume, and orvane-render's PNG of the same file
// with no option: the same mode, contrast and pixels.
TEST_F(AppTest, OrvaneRenderWritesTheFirstImageTheViewerShows) {
    const std::filesystem::path nifti = TestVolumes() / "gzip.nii.gz";
    Start({Native(nifti)});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    ASSERT_EQ(g_renderer.CurrentRenderMode(), RenderMode::Quality);
    const std::string png = QFile::encodeName(TempPath(QStringLiteral("first.png"))).toStdString();
    const ChildResult run = RunProgram({ORVANE_RENDER_PATH, nifti.string(), "-o", png});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << Describe(run);
    const GreyImage written = ReadGreyPng(png);
    const int width = g_renderer.m_imageWidth;
    const int height = g_renderer.m_imageHeight;
    ASSERT_EQ(written.width, width);
    ASSERT_EQ(written.height, height);
    int differing = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // The PNG's top row is the image's last.
            const std::uint8_t shown =
                g_renderer.m_image[3 * (static_cast<std::size_t>(row) * width + column)];
            const std::uint8_t batch =
                written.rows[static_cast<std::size_t>(height - 1 - row) * width + column];
            differing += static_cast<int>(shown != batch);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(LitPixels(RepaintAndGrab()), 0);
}

} // namespace
