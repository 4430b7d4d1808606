// The right-button drag: every move during a drag turns the view frame by the
// movement, one degree per pixel (first about y by the horizontal change, then
// about x by the vertical one), forms the image again and asks for a paint.
#include "view/OrvaneView.h"

#include "renderer/SpectrumRenderer.h"

void COrvaneView::OnRButtonDown(Qt::MouseButtons buttons, QPoint point) {
    CViewBase::OnRButtonDown(buttons, point);
    if (g_noVolume || m_dragging) {
        return;
    }
    m_lastPoint = point;
    m_dragging = true;
    SetCapture();
}

void COrvaneView::OnRButtonUp(Qt::MouseButtons buttons, QPoint point) {
    CViewBase::OnRButtonUp(buttons, point);
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    ReleaseCapture();
}

void COrvaneView::OnMouseMove(Qt::MouseButtons buttons, QPoint point) {
    if (g_noVolume) {
        return;
    }
    // The buttons are not consulted: a drag lasts until the right button's release
    // reaches the view.
    if (m_dragging) {
        const QPoint last = m_lastPoint;
        m_lastPoint = point;
        TurnView(static_cast<float>(point.x() - last.x()),
                 static_cast<float>(point.y() - last.y()));
    } else if (m_panning) {
        PanTo(point);
    }
    CViewBase::OnMouseMove(buttons, point);
}
