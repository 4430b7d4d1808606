/*
 * Builds the readout line from the renderer's current state, without changing it or keeping
 * anything between calls. ReadoutText joins volume, direction, contrast and time with bars;
 * ContrastText words the third piece, using Number for window limits. The wording passes through
 * Tr so it can be translated.
 */
#include "app/Readout.h"

#include "renderer/SpectrumRenderer.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("Readout", text);
}

// Five significant digits, so 1234.567 reads 1234.6 and 1234567 reads 1.2346e+06.
QString Number(double value) {
    return QString::number(value, 'g', 5);
}

// A window and an exposure exclude each other; inversion can follow either.
QString ContrastText(const DisplayContrast& contrast) {
    QString text;
    if (contrast.windowed) {
        text = Tr("window %1 \u2026 %2")
                   .arg(Number(contrast.window.minimum), Number(contrast.window.maximum));
        if (contrast.adjustOnEveryView) {
            text += Tr(" (every view)");
        }
    } else {
        text = Tr("exposure %1").arg(g_exposureShift);
        // Steps are kept as additions to the exponent: a brighter step subtracts one.
        const int brighter = -contrast.exposureSteps;
        // With exposureSteps at -2, brighter is 2 and the text gains ", 2 steps brighter"; at 0
        // neither branch adds anything.
        const int steps = std::abs(brighter);
        if (brighter > 0) {
            text += steps == 1 ? Tr(", 1 step brighter") : Tr(", %1 steps brighter").arg(steps);
        } else if (brighter < 0) {
            text += steps == 1 ? Tr(", 1 step darker") : Tr(", %1 steps darker").arg(steps);
        }
    }
    if (contrast.invert) {
        text += Tr(", inverted");
    }
    return text;
}

} // namespace

QString ReadoutText(const CSpectrumRenderer& renderer) {
    // Tested first, since extents and angles describe nothing without a volume.
    if (!renderer.HasVolume()) {
        return {};
    }
    const ViewAngles angles = renderer.ViewDirection();
    // Pieces joined rather than one pattern: a superscript digit after a placeholder
    // would be read as part of its number.
    const QString volume = Tr("%1 \u00d7 %2 \u00d7 %3 in %4")
                               .arg(renderer.m_dimX)
                               .arg(renderer.m_dimY)
                               .arg(renderer.m_dimZ)
                               .arg(renderer.m_imageWidth) +
                           QStringLiteral("\u00b3");
    const QString direction = Tr("azimuth %1\u00b0, elevation %2\u00b0")
                                  .arg(angles.azimuth, 0, 'f', 1)
                                  .arg(angles.elevation, 0, 'f', 1);
    const QString time = Tr("%1 ms").arg(renderer.LastRenderMilliseconds(), 0, 'f', 1);
    const QString separator = QStringLiteral("  |  ");
    return volume + separator + direction + separator + ContrastText(renderer.Contrast()) +
           separator + time;
}
