#pragma once

// Forming one frame's image in a renderer that OpenVolume has just loaded.

#include "cli/FrameViews.h"

class CSpectrumRenderer;

// Turns `renderer` to `view` and forms its image exactly as a run of orvane-render
// asked for that view alone would: the preset (or the default view), then each drag
// step as Turn does it; or, for angles, the default view tilted by the pitch about x
// and then turned by the yaw about y, so that ViewDirection reads them back. While the
// exposure is not chosen (a first image dimmer than 256), every intermediate image
// chooses it again, as a single run's would; `exposureChosen` tells which case this
// is. Requires a loaded volume.
void RenderFrame(CSpectrumRenderer& renderer, const FrameView& view, bool exposureChosen);
