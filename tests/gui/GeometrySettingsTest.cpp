// The desktop program's geometry settings: CtConversion and FullResolution reach the
// renderer, and a CT volume in Hounsfield units then shows its water bright on black air
// (unconverted, every projection of it is 0 or below and the view stays black).

#include "GuiTestSupport.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

std::int16_t WaterInAir(int x, int y, int z) {
    const bool inside = x >= 5 && x < 11 && y >= 5 && y < 11 && z >= 5 && z < 11;
    return static_cast<std::int16_t>(inside ? 0 : -1000);
}

TEST_F(AppTest, CtConversionAndFullResolutionSettingsReachTheRenderer) {
    {
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"),
                           QStringLiteral("Orvane"));
        settings.setValue(QStringLiteral("Settings/CtConversion"), true);
        settings.setValue(QStringLiteral("Settings/FullResolution"), true);
    }
    const QString volume = TempPath(QStringLiteral("water.mha"));
    WriteMetaImage(QFile::encodeName(volume).toStdString(), 16, 16, 16, "1 1 1", WaterInAir);
    Start({volume});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_TRUE(g_renderer.CtConversion());
    EXPECT_TRUE(g_renderer.FullResolution());
    EXPECT_TRUE(g_renderer.Geometry().ctConverted);
    EXPECT_GT(LitPixels(RepaintAndGrab()), 0);
}

TEST_F(AppTest, WithTheSettingsOffHounsfieldUnitsStayAsTheFileHasThem) {
    {
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"),
                           QStringLiteral("Orvane"));
        settings.setValue(QStringLiteral("Settings/CtConversion"), false);
        settings.setValue(QStringLiteral("Settings/FullResolution"), false);
    }
    const QString volume = TempPath(QStringLiteral("water.mha"));
    WriteMetaImage(QFile::encodeName(volume).toStdString(), 16, 16, 16, "1 1 1", WaterInAir);
    Start({volume});
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    EXPECT_EQ(g_renderer.CtConversion(), false);
    EXPECT_FALSE(g_renderer.FullResolution());
    EXPECT_FALSE(g_renderer.Geometry().ctConverted);
    // Every ray sum of air around water is 0 or negative as the file has it (the
    // percentile window, this format's first contrast, stretches them to grey).
    EXPECT_LE(g_renderer.RealRange().second, 0.0f);
    EXPECT_LT(g_renderer.RealRange().first, 0.0f);
}

} // namespace
