// The right-button drag: every move during a drag turns the view frame by the
// movement, one degree per pixel (first about y by the horizontal change, then
// about x by the vertical one), forms the image again and asks for a paint.
// The release may never reach the view (a menu or a message box that opens takes
// the pointer, and the release with it), so a drag also ends when the capture is
// lost, when a move arrives without the right button, and before every load.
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
    CancelDrag();
}

void COrvaneView::CancelDrag() {
    if (m_dragging) {
        m_dragging = false;
        ReleaseCapture();
    }
}

void COrvaneView::OnCaptureChanged() {
    m_dragging = false;
    m_panning = false;
}

void COrvaneView::OnMouseMove(Qt::MouseButtons buttons, QPoint point) {
    if (g_noVolume) {
        return;
    }
    if (m_dragging && !buttons.testFlag(Qt::RightButton)) {
        CancelDrag();
    }
    if (m_dragging) {
        const QPoint last = m_lastPoint;
        m_lastPoint = point;
        TurnView(static_cast<float>(point.x() - last.x()),
                 static_cast<float>(point.y() - last.y()));
    } else if (m_panning) {
        PanTo(buttons, point);
    }
    CViewBase::OnMouseMove(buttons, point);
}
