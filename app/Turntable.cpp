/*
 * Turns a loaded volume through a full circle and writes each view as a numbered grey PNG. The
 * four points of the renderer's frame are copied first; each pass puts them back, turns by its own
 * angle, renders, exports and reports progress. The same copy brings the starting view back after
 * the last frame, an early stop or an exception.
 */
#include "app/Turntable.h"

#include "app/ExportFiles.h"
#include "renderer/ImageRows.h"
#include "renderer/SpectrumRenderer.h"

#include <QDir>

#include <algorithm>

namespace {

// The frame's four points, to turn each frame from the same start and to put the
// view back afterwards.
struct SavedFrame {
    Vec3 eye, xEnd, yEnd, zEnd;

    explicit SavedFrame(const CSpectrumRenderer& r)
        : eye(r.m_eye), xEnd(r.m_xEnd), yEnd(r.m_yEnd), zEnd(r.m_zEnd) {}
    void RestoreTo(CSpectrumRenderer& r) const {
        r.m_eye = eye;
        r.m_xEnd = xEnd;
        r.m_yEnd = yEnd;
        r.m_zEnd = zEnd;
    }
};

} // namespace

QString TurntableFrameName(int index, int frames) {
    // The width comes from the highest index, frames - 1, so that names sort in frame order: 1000
    // frames end at 999 and keep three digits, 1001 take four. The inner max turns 0 frames into
    // index 0.
    const int digits =
        std::max(3, static_cast<int>(QString::number(std::max(frames - 1, 0)).size()));
    return QStringLiteral("turntable-%1.png").arg(index, digits, 10, QLatin1Char('0'));
}

int WriteTurntable(CSpectrumRenderer& renderer, const TurntableRequest& request,
                   const std::function<bool(int written)>& progress) {
    const SavedFrame start(renderer);
    const QDir folder(request.folder);
    int written = 0;
    try {
        for (int k = 0; k < request.frames; ++k) {
            start.RestoreTo(renderer);
            // Each frame turns once from the start, so rounding does not build up.
            const auto degrees = static_cast<float>(360.0 * k / request.frames);
            if (request.horizontalAxis) {
                renderer.RotateX(degrees);
            } else {
                renderer.RotateY(degrees);
            }
            renderer.RenderSlice();
            ExportGreyPng(folder.filePath(TurntableFrameName(k, request.frames)),
                          GreyRowsTopFirst(renderer), renderer.m_imageWidth, renderer.m_imageHeight,
                          request.volume);
            ++written;
            // An empty function is skipped, as calling it would throw. The frame just written
            // counts even when this stops the series.
            if (progress && !progress(written)) {
                break;
            }
        }
    } catch (...) {
        start.RestoreTo(renderer);
        // The image still holds a turned frame, so the restored points need a new render.
        renderer.RenderSlice();
        throw;
    }
    start.RestoreTo(renderer);
    renderer.RenderSlice();
    return written;
}
