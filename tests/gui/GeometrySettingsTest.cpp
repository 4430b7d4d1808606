// The desktop program's geometry settings: CtConversion and FullResolution reach the
// renderer, and a CT volume in Hounsfield units then shows its water bright on black air
// (unconverted, every projection of it is 0 or below and the view stays black).

#include "GuiTestSupport.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <ostream>
#include <string>

namespace {

std::int16_t WaterInAir(int x, int y, int z) {
    const bool inside = x >= 5 && x < 11 && y >= 5 && y < 11 && z >= 5 && z < 11;
    return static_cast<std::int16_t>(inside ? 0 : -1000);
}

struct SettingsCase {
    const char* name;
    bool on; // CtConversion and FullResolution both
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

// On, both reach the renderer and the water shows; off, Hounsfield units stay as the
// file has them and every projection is 0 or below.
const SettingsCase kSettingsCases[] = {
    {"CtConversionAndFullResolutionReachTheRenderer", true},
    {"WithTheSettingsOffHounsfieldUnitsStayAsTheFileHasThem", false},
};

class GeometrySettingsTest : public AppTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(GeometrySettingsTest, ShowWaterInAirAsTheyAreSet) {
    const bool on = GetParam().on;
    {
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"),
                           QStringLiteral("Orvane"));
        settings.setValue(QStringLiteral("Settings/CtConversion"), on);
        settings.setValue(QStringLiteral("Settings/FullResolution"), on);
    }
    const QString volume = TempPath(QStringLiteral("water.mha"));
    WriteMetaImage(QFile::encodeName(volume).toStdString(), 16, 16, 16, "1 1 1", WaterInAir);
    Start({volume});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(g_renderer.CtConversion(), on);
    EXPECT_EQ(g_renderer.FullResolution(), on);
    EXPECT_EQ(g_renderer.Geometry().ctConverted, on);
    if (on) {
        EXPECT_GT(LitPixels(RepaintAndGrab()), 0);
    } else {
        // Every ray sum of air around water is 0 or negative as the file has it (the
        // percentile window, this format's first contrast, stretches them to grey).
        EXPECT_LE(g_renderer.RealRange().second, 0.0f);
        EXPECT_LT(g_renderer.RealRange().first, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, GeometrySettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
