#pragma once

// A full turn of the volume written as numbered PNG frames. The volume is loaded
// once; each frame is one render from the view on screen turned about a screen axis,
// and each file is written all or nothing.

#include <QString>

#include <filesystem>
#include <functional>

class CSpectrumRenderer;

struct TurntableRequest {
    QString folder;
    int frames = 36;
    // About the horizontal screen axis (as a vertical drag turns) instead of the
    // vertical one (as a horizontal drag turns).
    bool horizontalAxis = false;
    // The open volume, which no frame may replace (see ExportFiles.h).
    std::filesystem::path volume{};
};

// The name of frame `index` of `frames`: "turntable-" and the index with at least
// three digits, ".png".
QString TurntableFrameName(int index, int frames);

// Renders and writes the frames in order, calling `progress` with the number written
// after each; when it returns false no further frame is written. Frame k shows the
// view turned by k * 360 / frames degrees. Afterwards the renderer shows the view it
// started with again. Returns the number of frames written. Requires a loaded volume
// and frames >= 1. Throws std::runtime_error naming the file that could not be
// written; the frames before it stay.
int WriteTurntable(CSpectrumRenderer& renderer, const TurntableRequest& request,
                   const std::function<bool(int written)>& progress);
