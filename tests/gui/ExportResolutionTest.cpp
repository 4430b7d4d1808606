// Exported images say how large their pixels are: a volume of 0.5 mm voxels gives
// 0.5 mm pixels, read back by Qt's PNG reader and by libtiff, from Export View as from
// orvane-render.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <tiffio.h>

#include <cmath>
#include <string>

namespace {

// X and Y resolution in pixels per centimetre; 0 where the file has none or another unit.
std::pair<float, float> TiffPixelsPerCentimetre(const QString& path) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (tiff == nullptr) {
        return {0.0f, 0.0f};
    }
    float x = 0.0f;
    float y = 0.0f;
    std::uint16_t unit = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool has = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 &&
                     TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1;
    TIFFClose(tiff);
    return has && unit == RESUNIT_CENTIMETER ? std::pair{x, y} : std::pair{0.0f, 0.0f};
}

class ExportResolutionTest : public AppTest {
protected:
    // Ctrl+E, `path` typed into the dialog, Enter.
    void ExportView(const QString& path) {
        ChooseInFileDialog(Qt::CTRL | Qt::Key_E, path);
        ASSERT_TRUE(QTest::qWaitFor([path] { return QFile::exists(path); }, kWaitMs));
    }
};

TEST_F(ExportResolutionTest, PngAndTiffCarryThePixelSizeOfTheVolume) {
    const QString volume = TempPath(QStringLiteral("fine.mha"));
    WriteMetaImage(volume.toStdString(), 24, 24, 24, "0.5 0.5 0.5", [](int x, int y, int z) {
        return static_cast<std::int16_t>(std::hypot(x - 12, y - 12, z - 12) < 8 ? 700 : 0);
    });
    Start();
    OpenThroughDialog(volume);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_renderer.HasVolume(); }, kWaitMs));
    ASSERT_DOUBLE_EQ(g_renderer.Geometry().pixelSize, 0.5);

    const QString png = TempPath(QStringLiteral("view.png"));
    ExportView(png);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // 0.5 mm pixels are 2000 to the metre.
    EXPECT_EQ(image.dotsPerMeterX(), 2000);
    EXPECT_EQ(image.dotsPerMeterY(), 2000);

    const QString tiff = TempPath(QStringLiteral("view.tif"));
    ExportView(tiff);
    const auto [x, y] = TiffPixelsPerCentimetre(tiff);
    EXPECT_FLOAT_EQ(x, 20.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);

    const QString cliPng = TempPath(QStringLiteral("cli.png"));
    const QString cliTiff = TempPath(QStringLiteral("cli.tif"));
    for (const QString& out : {cliPng, cliTiff}) {
        const ChildResult cli =
            RunProgram({ORVANE_RENDER_PATH, volume.toStdString(), "-o", out.toStdString()});
        ASSERT_TRUE(cli.exited && cli.exitCode == 0) << Describe(cli);
    }
    EXPECT_EQ(QImage(cliPng).dotsPerMeterX(), 2000);
    EXPECT_FLOAT_EQ(TiffPixelsPerCentimetre(cliTiff).first, 20.0f);
}

} // namespace
