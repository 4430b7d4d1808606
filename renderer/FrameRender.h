#pragma once

// Forming one frame's image in a renderer that OpenVolume has just loaded: the steps
// the batch renderer and the Python package both take for a view, so that the same
// view gives the same floats whichever program asks.

#include "renderer/ViewPreset.h"

#include <optional>
#include <utility>
#include <vector>

class CSpectrumRenderer;

// One step of the right-button drag, in degrees.
struct DragStep {
    float dx = 0.0f;
    float dy = 0.0f;
};

// A view as a single run would be given it.
struct FrameView {
    std::optional<ViewPreset> preset;
    // In order, after the preset (or the default view).
    std::vector<DragStep> drags;
    // yaw,pitch in degrees, from the default view; when set, there are no drags.
    std::optional<std::pair<float, float>> angles;
};

// Turns `renderer` to `view` and forms its image exactly as a run of orvane-render
// asked for that view alone would: the preset (or the default view), then each drag
// step as Turn does it; or, for angles, the default view tilted by the pitch about x
// and then turned by the yaw about y, so that ViewDirection reads them back. While the
// exposure is not chosen (a first image dimmer than 256), every intermediate image
// chooses it again, as a single run's would; `exposureChosen` tells which case this
// is. Requires a loaded volume.
void RenderFrame(CSpectrumRenderer& renderer, const FrameView& view, bool exposureChosen);
