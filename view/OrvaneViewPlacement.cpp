// Where the stored image is drawn, and the view's commands that move it: fit, zoom,
// actual and default size, the wheel and the middle-button pan (both only while Mouse
// Zoom and Pan is on). None of them renders; each only asks for a paint.
#include "view/OrvaneView.h"

#include "renderer/SpectrumRenderer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One notch of a common wheel is 120 eighths of a degree.
constexpr int kWheelNotch = 120;

} // namespace

void COrvaneView::TurnView(float dx, float dy) {
    if (g_noVolume) {
        return;
    }
    g_renderer.Turn(dx, dy);
    g_renderer.DrawImage();
    Invalidate();
}

void COrvaneView::ImageChanged() {
    Invalidate();
}

ImagePlacement COrvaneView::CurrentPlacement() const {
    switch (m_placementMode) {
    case PlacementMode::Default:
        return kDefaultPlacement;
    case PlacementMode::Fit:
        if (g_renderer.m_imageWidth > 0 && g_renderer.m_imageHeight > 0 && m_viewWidth > 0) {
            return FitPlacement(m_viewWidth, m_viewHeight, g_renderer.m_imageWidth,
                                g_renderer.m_imageHeight);
        }
        return kDefaultPlacement;
    case PlacementMode::Free:
        return m_freePlacement;
    }
    return kDefaultPlacement;
}

void COrvaneView::SetFreePlacement(const ImagePlacement& placement) {
    m_freePlacement = placement;
    m_placementMode = PlacementMode::Free;
    Invalidate();
}

void COrvaneView::SetFitToWindow(bool fit) {
    if (fit) {
        m_placementMode = PlacementMode::Fit;
        Invalidate();
    } else if (m_placementMode == PlacementMode::Fit) {
        // The image stays where the fit put it until something moves it.
        SetFreePlacement(CurrentPlacement());
    }
}

void COrvaneView::ZoomIn() {
    const ImagePlacement now = CurrentPlacement();
    SetFreePlacement(ZoomAbout(now, NextZoomIn(now.zoom), m_viewWidth / 2.0, m_viewHeight / 2.0));
}

void COrvaneView::ZoomOut() {
    const ImagePlacement now = CurrentPlacement();
    SetFreePlacement(ZoomAbout(now, NextZoomOut(now.zoom), m_viewWidth / 2.0, m_viewHeight / 2.0));
}

void COrvaneView::ActualSize() {
    const int width = std::max(g_renderer.m_imageWidth, 1);
    const int height = std::max(g_renderer.m_imageHeight, 1);
    SetFreePlacement(ActualSizePlacement(m_viewWidth, m_viewHeight, width, height));
}

void COrvaneView::DefaultSize() {
    m_placementMode = PlacementMode::Default;
    Invalidate();
}

void COrvaneView::OnMouseWheel(int delta, QPoint point) {
    CViewBase::OnMouseWheel(delta, point);
    if (!m_mouseZoomAndPan || g_noVolume || delta == 0) {
        return;
    }
    const ImagePlacement now = CurrentPlacement();
    double zoom = now.zoom;
    // Each notch is one zoom level; a fine-grained wheel adds its part of one.
    for (int notches = std::max(1, std::abs(delta) / kWheelNotch); notches > 0; --notches) {
        zoom = delta > 0 ? NextZoomIn(zoom) : NextZoomOut(zoom);
    }
    // The pointer's position in the view's projection: origin lower left, y up.
    SetFreePlacement(ZoomAbout(now, zoom, point.x(), m_viewHeight - point.y()));
}

void COrvaneView::OnMButtonDown(Qt::MouseButtons buttons, QPoint point) {
    CViewBase::OnMButtonDown(buttons, point);
    if (!m_mouseZoomAndPan || g_noVolume || m_dragging || m_panning) {
        return;
    }
    m_panning = true;
    m_panPoint = point;
    SetCapture();
}

void COrvaneView::OnMButtonUp(Qt::MouseButtons buttons, QPoint point) {
    CViewBase::OnMButtonUp(buttons, point);
    if (!m_panning) {
        return;
    }
    m_panning = false;
    if (!m_dragging) {
        ReleaseCapture();
    }
}

void COrvaneView::PanTo(Qt::MouseButtons buttons, QPoint point) {
    if (!buttons.testFlag(Qt::MiddleButton)) {
        m_panning = false;
        if (!m_dragging) {
            ReleaseCapture();
        }
        return;
    }
    ImagePlacement placement = CurrentPlacement();
    placement.x += point.x() - m_panPoint.x();
    placement.y -= point.y() - m_panPoint.y();
    m_panPoint = point;
    SetFreePlacement(placement);
}
