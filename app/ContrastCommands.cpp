// The Image menu: exposure steps, Auto Contrast, the Brightness/Contrast dialog,
// Invert, Adjust on Every View and Reset Contrast. Each forms the image again from
// the last slice and shows it; none renders a new view.
#include "app/ContrastDialog.h"
#include "app/OrvaneApp.h"
#include "app/Resource.h"
#include "app/ViewCommands.h"
#include "renderer/SpectrumRenderer.h"
#include "view/OrvaneView.h"

#include <cmath>

namespace {

void ShowFormedImage(COrvaneApp& app) {
    g_renderer.DrawImage();
    if (COrvaneView* view = app.View()) {
        view->ImageChanged();
    }
}

// The window that shows about what the exposure rule shows: 0 black, and white from
// 255 shifted by one less than the exponent in force.
DisplayWindow WindowOfExposure(std::int32_t exposure) {
    return DisplayWindow{0.0f, static_cast<float>(std::ldexp(255.0, exposure - 1))};
}

void EditContrast(COrvaneApp& app) {
    if (!g_renderer.HasVolume()) {
        return;
    }
    const DisplayContrast before = g_renderer.Contrast();
    const DisplayWindow initial =
        before.windowed ? before.window : WindowOfExposure(g_exposureShift + before.exposureSteps);
    const auto [low, high] = g_renderer.RealRange();
    CContrastDialog dialog(
        app.MainFrame(), initial, DisplayWindow{low, high},
        [&app](const DisplayWindow& window) {
            g_renderer.SetDisplayWindow(window);
            ShowFormedImage(app);
        },
        [&app, before] {
            g_renderer.SetContrast(before);
            ShowFormedImage(app);
        });
    if (dialog.exec() == QDialog::Accepted) {
        // A manual window ends the adjusting on every view.
        g_renderer.SetAdjustOnEveryView(false);
        g_renderer.SetDisplayWindow(dialog.Window());
        ShowFormedImage(app);
    }
}

} // namespace

void RegisterContrastCommands(COrvaneApp& app) {
    CCommandRouter& router = app.Router();
    const auto contrastCommand = [&app](auto change) {
        return [&app, change] {
            change();
            ShowFormedImage(app);
        };
    };
    router.SetHandler(ID_IMAGE_BRIGHTER, contrastCommand([] { g_renderer.StepExposure(1); }));
    router.SetHandler(ID_IMAGE_DARKER, contrastCommand([] { g_renderer.StepExposure(-1); }));
    router.SetHandler(ID_IMAGE_AUTO_CONTRAST, contrastCommand([] { g_renderer.AutoContrast(); }));
    router.SetHandler(ID_IMAGE_RESET_CONTRAST, contrastCommand([] { g_renderer.ResetContrast(); }));
    router.SetHandler(ID_IMAGE_BRIGHTNESS_CONTRAST, [&app] { EditContrast(app); });
    router.SetHandler(ID_IMAGE_INVERT,
                      contrastCommand([] { g_renderer.SetInvert(!g_renderer.Contrast().invert); }),
                      [] { return g_renderer.Contrast().invert; });
    router.SetHandler(ID_IMAGE_ADJUST_EVERY_VIEW, contrastCommand([] {
                          g_renderer.SetAdjustOnEveryView(!g_renderer.Contrast().adjustOnEveryView);
                      }),
                      [] { return g_renderer.Contrast().adjustOnEveryView; });
}
