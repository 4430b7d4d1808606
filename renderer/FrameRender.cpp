#include "renderer/FrameRender.h"

#include "renderer/SpectrumRenderer.h"

void RenderFrame(CSpectrumRenderer& renderer, const FrameView& view, bool exposureChosen) {
    if (!exposureChosen) {
        renderer.ChooseExposureAgain(); // as OpenVolume left it: the frames must not share it
    }
    if (view.angles) {
        renderer.ResetView();
        // A positive pitch looks from above, where a downward drag looks from below.
        renderer.RotateX(-view.angles->second);
        renderer.RotateY(view.angles->first);
        renderer.RenderSlice();
        return;
    }
    if (view.preset) {
        renderer.SetPresetView(*view.preset);
    } else {
        renderer.ResetView();
    }
    // Images before the last matter only while the exposure is being chosen.
    if (view.drags.empty() || (view.preset && !exposureChosen)) {
        renderer.RenderSlice();
    }
    for (std::size_t i = 0; i < view.drags.size(); ++i) {
        renderer.RotateY(view.drags[i].dx);
        renderer.RotateX(view.drags[i].dy);
        if (i + 1 == view.drags.size() || !exposureChosen) {
            renderer.RenderSlice();
        }
    }
}
