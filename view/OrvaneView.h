#pragma once

#include "framework/ViewBase.h"
#include "view/GlContext.h"

#include <QPoint>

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
    // Ends a right-button drag without turning the view; File Open calls it before
    // every load, so no drag carries over to the next volume.
    void CancelDrag();
    // How many paints have reached the screen.
    int PresentedFrames() const { return m_presentedFrames; }

protected:
    int OnCreate() override;
    void OnSize(int width, int height) override;
    bool OnEraseBkgnd() override;
    void OnDraw() override;
    void OnDestroy() override;
    void OnRButtonDown(Qt::MouseButtons buttons, QPoint point) override;
    void OnRButtonUp(Qt::MouseButtons buttons, QPoint point) override;
    void OnMouseMove(Qt::MouseButtons buttons, QPoint point) override;
    void OnCaptureChanged() override;

private:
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
};
