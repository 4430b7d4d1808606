#pragma once

#include "framework/ViewBase.h"
#include "view/GlContext.h"
#include "view/ImagePlacement.h"

#include <QPoint>

#include <functional>
#include <memory>

// True while no volume is on screen; the mouse does nothing then.
extern bool g_noVolume;

// The OpenGL view: shows whatever the renderer last produced, with a pixel-exact
// projection (one unit per pixel, origin at the lower-left corner, y up), and turns
// the view frame by right-button drags, one degree per pixel.
//
// The context is made current when the window first appears on screen and stays
// current on the UI thread until the view is destroyed; every OpenGL call of the
// program relies on that.
class COrvaneView : public CViewBase {
public:
    explicit COrvaneView(const GlFaults& faults = s_faultsForNewViews);
    ~COrvaneView() override;

    // Test seam: the failures that views made from now on report.
    static void SetFaultsForNewViews(const GlFaults& faults) { s_faultsForNewViews = faults; }

    bool IsDragging() const { return m_dragging; }
    bool IsPanning() const { return m_panning; }
    // Ends a right-button drag without turning the view; File Open calls it before
    // every load, so no drag carries over to the next volume.
    void CancelDrag();
    // How many paints have reached the screen.
    int PresentedFrames() const { return m_presentedFrames; }
    // Called after every paint that reached the screen.
    void SetPresentedListener(std::function<void()> listener) {
        m_presentedListener = std::move(listener);
    }

    // One step of the right-button drag without the mouse: turns the frame dx degrees
    // about y, then dy about x, forms the image and asks for a paint. Does nothing
    // while no volume is on screen.
    void TurnView(float dx, float dy);
    // The image was formed again (a new frame, contrast or volume): asks for a paint.
    void ImageChanged();

    // Placement of the image. Default: the fixed raster position (250, 100) at zoom 2.
    // Fit: as large as fits, centred, following the view's size. Free: where zooming
    // and panning put it. Changing it redraws the stored image; nothing is rendered.
    enum class PlacementMode { Default, Fit, Free };
    PlacementMode Placement() const { return m_placementMode; }
    // Where the image is drawn now, in view pixels (origin lower left, y up).
    ImagePlacement CurrentPlacement() const;
    void SetFitToWindow(bool fit);
    bool FitToWindow() const { return m_placementMode == PlacementMode::Fit; }
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void DefaultSize();
    // With it on, the wheel zooms about the pointer and a middle-button drag pans;
    // with it off both do nothing.
    void SetMouseZoomAndPan(bool on) { m_mouseZoomAndPan = on; }
    bool MouseZoomAndPan() const { return m_mouseZoomAndPan; }

protected:
    int OnCreate() override;
    void OnSize(int width, int height) override;
    bool OnEraseBkgnd() override;
    void OnDraw() override;
    void OnDestroy() override;
    void OnRButtonDown(Qt::MouseButtons buttons, QPoint point) override;
    void OnRButtonUp(Qt::MouseButtons buttons, QPoint point) override;
    void OnMouseMove(Qt::MouseButtons buttons, QPoint point) override;
    void OnMButtonDown(Qt::MouseButtons buttons, QPoint point) override;
    void OnMButtonUp(Qt::MouseButtons buttons, QPoint point) override;
    void OnMouseWheel(int delta, QPoint point) override;
    void OnCaptureChanged() override;

private:
    void SetFreePlacement(const ImagePlacement& placement);
    // One step of a middle-button drag; a move without the middle button ends it, as
    // its release may never arrive.
    void PanTo(Qt::MouseButtons buttons, QPoint point);
    bool SetupOpenGL();
    bool SetupPixelFormat();
    void RenderScene();

    static GlFaults s_faultsForNewViews;

    bool m_dragging = false;
    QPoint m_lastPoint;
    std::unique_ptr<CGlContext> m_hRC;
    // The surface the context is bound to and swapped on, from set-up to tear-down.
    QWindow* m_pDC = nullptr;
    GlFaults m_faults;
    int m_presentedFrames = 0;
    std::function<void()> m_presentedListener;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    PlacementMode m_placementMode = PlacementMode::Default;
    ImagePlacement m_freePlacement;
    bool m_mouseZoomAndPan = false;
    bool m_panning = false;
    QPoint m_panPoint;
};
