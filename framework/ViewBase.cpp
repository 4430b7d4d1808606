#include "framework/ViewBase.h"

#include "framework/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>

CViewBase::CViewBase(QSurface::SurfaceType surfaceType) {
    setSurfaceType(surfaceType);
}

CViewBase::~CViewBase() = default;

QWidget* CViewBase::CreateContainer(QWidget* parent) {
    m_container = QWidget::createWindowContainer(this, parent);
    return m_container;
}

void CViewBase::DestroyWindow() {
    if (m_state == State::Created) {
        m_state = State::Destroyed;
        OnDestroy();
    }
    m_state = State::Destroyed;
}

namespace {

QEvent::Type PaintRequestType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

void CViewBase::Invalidate() {
    // The paint follows as soon as the events already waiting have been handled, as a
    // window system's paint message does. requestUpdate would first wait out an idle
    // time of several milliseconds, a large share of a frame while the user drags.
    if (!m_paintPending) {
        m_paintPending = true;
        QCoreApplication::postEvent(this, new QEvent(PaintRequestType()), Qt::LowEventPriority);
    }
}

void CViewBase::SetCapture() {
    setMouseGrabEnabled(true);
    if (!m_capture) {
        m_capture = true;
        // Watches for windows that take the pointer while the capture lasts.
        qApp->installEventFilter(this);
    }
}

void CViewBase::ReleaseCapture() {
    setMouseGrabEnabled(false);
    if (m_capture) {
        m_capture = false;
        qApp->removeEventFilter(this);
    }
}

void CViewBase::LoseCapture() {
    if (m_capture) {
        ReleaseCapture();
        OnCaptureChanged();
    }
}

bool CViewBase::eventFilter(QObject* watched, QEvent* event) {
    if (m_capture && event->type() == QEvent::Show && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && (widget->windowType() == Qt::Popup || widget->isModal())) {
            LoseCapture();
        }
    }
    return false;
}

void CViewBase::MessageBox(const QString& text) const {
    ::MessageBox(m_container == nullptr ? nullptr : m_container->window(), text);
}

void CViewBase::RunAfterFirstDraw(std::function<void()> action) {
    if (m_drawn) {
        QTimer::singleShot(0, this, std::move(action));
    } else {
        m_afterFirstDraw.push_back(std::move(action));
    }
}

int CViewBase::OnCreate() {
    return 0;
}

void CViewBase::OnSize(int, int) {}

bool CViewBase::OnEraseBkgnd() {
    // A native surface is never filled by the window system, so there is nothing
    // to erase by default either.
    return false;
}

void CViewBase::OnDraw() {}

void CViewBase::OnDestroy() {}

void CViewBase::OnRButtonDown(Qt::MouseButtons, QPoint) {}

void CViewBase::OnRButtonUp(Qt::MouseButtons, QPoint) {}

void CViewBase::OnMouseMove(Qt::MouseButtons, QPoint) {}

void CViewBase::OnMButtonDown(Qt::MouseButtons, QPoint) {}

void CViewBase::OnMButtonUp(Qt::MouseButtons, QPoint) {}

void CViewBase::OnMouseWheel(int, QPoint) {}
void CViewBase::OnCaptureChanged() {}

bool CViewBase::event(QEvent* event) {
    if (event->type() == PaintRequestType()) {
        m_paintPending = false;
        Paint();
        return true;
    }
    if (event->type() == QEvent::UpdateRequest) {
        Paint();
        return true;
    }
    // A modal window has opened over the frame; it receives the pointer now.
    if (event->type() == QEvent::WindowBlocked) {
        LoseCapture();
    }
    return QWindow::event(event);
}

void CViewBase::exposeEvent(QExposeEvent*) {
    if (!isExposed()) {
        return;
    }
    if (m_state == State::Constructed) {
        // A message box shown by OnCreate spins the event loop; nested exposes must
        // not create twice or paint before creation has finished.
        m_state = State::Creating;
        OnCreate();
        m_state = State::Created;
        const QSize size = PixelSize();
        OnSize(size.width(), size.height());
    }
    Paint();
}

void CViewBase::resizeEvent(QResizeEvent*) {
    if (m_state == State::Created) {
        const QSize size = PixelSize();
        OnSize(size.width(), size.height());
    }
}

void CViewBase::mousePressEvent(QMouseEvent* event) {
    if (m_state != State::Created) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        OnRButtonDown(event->buttons(), event->position().toPoint());
    } else if (event->button() == Qt::MiddleButton) {
        OnMButtonDown(event->buttons(), event->position().toPoint());
    }
}

void CViewBase::mouseReleaseEvent(QMouseEvent* event) {
    if (m_state != State::Created) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        OnRButtonUp(event->buttons(), event->position().toPoint());
    } else if (event->button() == Qt::MiddleButton) {
        OnMButtonUp(event->buttons(), event->position().toPoint());
    }
}

void CViewBase::wheelEvent(QWheelEvent* event) {
    if (m_state == State::Created) {
        OnMouseWheel(event->angleDelta().y(), event->position().toPoint());
    }
}

void CViewBase::mouseMoveEvent(QMouseEvent* event) {
    if (m_state == State::Created) {
        OnMouseMove(event->buttons(), event->position().toPoint());
    }
}

void CViewBase::Paint() {
    if (m_state != State::Created || !isExposed()) {
        return;
    }
    OnEraseBkgnd();
    OnDraw();
    if (!m_drawn) {
        m_drawn = true;
        for (auto& action : m_afterFirstDraw) {
            QTimer::singleShot(0, this, std::move(action));
        }
        m_afterFirstDraw.clear();
    }
}

QSize CViewBase::PixelSize() const {
    const qreal ratio = devicePixelRatio();
    return {static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(height() * ratio))};
}
