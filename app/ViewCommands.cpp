/*
 * Binds menu commands to handlers that look up the frame and view each time they run, so they can
 * be registered before either exists; a step that needs a missing one is left out. Commands that
 * set a new view work on the shared g_renderer and then tell the view that the image changed. The
 * switches change the view or frame first and store the state read back from it, and the Apply
 * functions carry the stored settings the other way.
 */
#include "app/ViewCommands.h"

#include "app/ControlsDialog.h"
#include "app/MainFrame.h"
#include "app/OrvaneApp.h"
#include "app/Readout.h"
#include "app/Resource.h"
#include "renderer/SpectrumRenderer.h"
#include "view/OrvaneView.h"

#include <QSettings>

namespace {

const QString kFitSetting = QStringLiteral("Settings/FitToWindow");
const QString kMouseZoomSetting = QStringLiteral("Settings/MouseZoomAndPan");
const QString kReadoutSetting = QStringLiteral("Settings/Readout");

struct TurnCommand {
    CommandId id;
    // Pixels of right-button drag: right and down are positive.
    float dx;
    float dy;
};

// The FAR commands turn ten times as far as the plain ones: left is a drag of -1, far left one of
// -10.
constexpr TurnCommand kTurns[] = {
    {ID_VIEW_TURN_LEFT, -1.0f, 0.0f},      {ID_VIEW_TURN_RIGHT, 1.0f, 0.0f},
    {ID_VIEW_TURN_UP, 0.0f, -1.0f},        {ID_VIEW_TURN_DOWN, 0.0f, 1.0f},
    {ID_VIEW_TURN_LEFT_FAR, -10.0f, 0.0f}, {ID_VIEW_TURN_RIGHT_FAR, 10.0f, 0.0f},
    {ID_VIEW_TURN_UP_FAR, 0.0f, -10.0f},   {ID_VIEW_TURN_DOWN_FAR, 0.0f, 10.0f},
};

// Runs `action` on the view if there is one.
template <typename Action> void WithView(COrvaneApp& app, Action action) {
    if (COrvaneView* view = app.View()) {
        action(*view);
    }
}

// A new frame of the renderer's: formed, drawn and shown, as a drag step is.
void ShowNewView(COrvaneApp& app) {
    // The slice is formed before it is drawn, and the view is told last so that it shows the
    // finished image.
    g_renderer.RenderSlice();
    g_renderer.DrawImage();
    WithView(app, [](COrvaneView& view) { view.ImageChanged(); });
}

void UpdateReadout(COrvaneApp& app) {
    CMainFrame* frame = app.Frame();
    // The text is made only while the readout shows, since the view's listener calls this as well.
    if (frame != nullptr && frame->ReadoutShown()) {
        frame->SetReadoutText(ReadoutText(g_renderer));
    }
}

void KeepSetting(const QString& key, bool on) {
    QSettings().setValue(key, on);
}

} // namespace

void RegisterViewCommands(COrvaneApp& app) {
    CCommandRouter& router = app.Router();
    router.SetHandler(
        ID_VIEW_FIT_TO_WINDOW,
        [&app] {
            // The view flips first and the setting is read back from it, so the two agree. Once
            // the key is stored, FitsToWindow no longer chooses by the kind of volume.
            WithView(app, [](COrvaneView& view) {
                view.SetFitToWindow(!view.FitToWindow());
                KeepSetting(kFitSetting, view.FitToWindow());
            });
        },
        [&app] { return app.View() != nullptr && app.View()->FitToWindow(); });
    router.SetHandler(ID_VIEW_ZOOM_IN,
                      [&app] { WithView(app, [](COrvaneView& v) { v.ZoomIn(); }); });
    router.SetHandler(ID_VIEW_ZOOM_OUT,
                      [&app] { WithView(app, [](COrvaneView& v) { v.ZoomOut(); }); });
    router.SetHandler(ID_VIEW_ACTUAL_SIZE,
                      [&app] { WithView(app, [](COrvaneView& v) { v.ActualSize(); }); });
    router.SetHandler(ID_VIEW_DEFAULT_SIZE,
                      [&app] { WithView(app, [](COrvaneView& v) { v.DefaultSize(); }); });
    router.SetHandler(
        ID_VIEW_MOUSE_ZOOM_PAN,
        [&app] {
            WithView(app, [](COrvaneView& view) {
                view.SetMouseZoomAndPan(!view.MouseZoomAndPan());
                KeepSetting(kMouseZoomSetting, view.MouseZoomAndPan());
            });
        },
        [&app] { return app.View() != nullptr && app.View()->MouseZoomAndPan(); });

    router.SetHandler(ID_VIEW_RESET, [&app] {
        if (!g_noVolume) {
            g_renderer.ResetView();
            ShowNewView(app);
        }
    });
    for (CommandId id = ID_VIEW_PRESET_FIRST; id <= ID_VIEW_PRESET_LAST; ++id) {
        // Found by its offset from the first id, so the ids must be consecutive and kViewPresets
        // must hold an entry for each, in the same order.
        const ViewPreset preset = kViewPresets[id - ID_VIEW_PRESET_FIRST];
        router.SetHandler(id, [&app, preset] {
            if (!g_noVolume) {
                g_renderer.SetPresetView(preset);
                ShowNewView(app);
            }
        });
    }
    for (const TurnCommand& turn : kTurns) {
        // The outer lambda copies `turn` because it is kept by the router; the inner one may refer
        // to that copy, as WithView runs it at once.
        router.SetHandler(turn.id, [&app, turn] {
            WithView(app, [&turn](COrvaneView& view) { view.TurnView(turn.dx, turn.dy); });
        });
    }

    router.SetHandler(
        ID_VIEW_READOUT,
        [&app] {
            if (CMainFrame* frame = app.Frame()) {
                frame->ShowReadout(!frame->ReadoutShown());
                KeepSetting(kReadoutSetting, frame->ReadoutShown());
                // Fills a readout that has just been shown; for one just hidden it does nothing.
                UpdateReadout(app);
            }
        },
        [&app] { return app.Frame() != nullptr && app.Frame()->ReadoutShown(); });

    router.SetHandler(ID_HELP_CONTROLS, [&app] {
        CControlsDialog dialog(app.MainFrame());
        dialog.exec();
    });
}

// Fit to Window as chosen, or else automatic: fitted for a volume of a scanner format,
// and at its own size for a .dat volume (as it always has been) or none.
bool FitsToWindow(const QSettings& settings) {
    // Tells a stored "off" from no choice at all: a stored false also holds for scanner volumes.
    if (settings.contains(kFitSetting)) {
        return settings.value(kFitSetting).toBool();
    }
    // HasVolume comes first, so the geometry is read only when there is a volume.
    return g_renderer.HasVolume() && !g_renderer.Geometry().datVolume;
}

void ApplyVolumePlacement(COrvaneApp& app) {
    const QSettings settings;
    WithView(app, [&settings](COrvaneView& view) { view.SetFitToWindow(FitsToWindow(settings)); });
    // Comes after the change, since the Fit to Window command takes its on/off state from the
    // view.
    app.Router().UpdateActions();
}

void ApplyViewSettings(COrvaneApp& app) {
    const QSettings settings;
    WithView(app, [&settings, &app](COrvaneView& view) {
        view.SetFitToWindow(FitsToWindow(settings));
        view.SetMouseZoomAndPan(settings.value(kMouseZoomSetting, false).toBool());
        // The listener keeps a reference to `app`, so the application must outlive the view's use
        // of it.
        view.SetPresentedListener([&app] { UpdateReadout(app); });
    });
    if (CMainFrame* frame = app.Frame()) {
        frame->ShowReadout(settings.value(kReadoutSetting, false).toBool());
    }
    app.Router().UpdateActions();
}
