#pragma once

#include <QPoint>
#include <QWindow>

#include <functional>
#include <vector>

class QWidget;

// The base of a view: a native window inside the main frame whose events reach
// handlers named after what happened. The order of a view's life is fixed:
// OnCreate when the window first appears on screen (the earliest moment a rendering
// surface is usable), then OnSize with its size, then OnDraw; later OnSize on every
// change and OnDraw for every paint; OnDestroy once, when the frame goes away.
class CViewBase : public QWindow {
public:
    explicit CViewBase(QSurface::SurfaceType surfaceType);
    ~CViewBase() override;
    CViewBase(const CViewBase&) = delete;
    CViewBase& operator=(const CViewBase&) = delete;

    // Wraps the window in a widget that the frame lays out; the widget owns the view.
    QWidget* CreateContainer(QWidget* parent);
    QWidget* Container() const { return m_container; }

    // Runs OnDestroy once, if OnCreate ran. The frame calls it before it is deleted.
    void DestroyWindow();
    // Asks for a paint of the whole view; it follows with the next event processing.
    void Invalidate();
    // True from Invalidate until the paint it asked for has run.
    bool IsPaintPending() const { return m_paintPending; }
    // Keeps pointer events coming to this view, also outside it, until released or
    // lost: a popup menu or a modal window that opens takes the pointer for itself,
    // and then OnCaptureChanged follows (the button's release goes to that window).
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return m_capture; }
    // A modal message box over the frame, with the application's name as caption.
    void MessageBox(const QString& text) const;

    bool IsCreated() const { return m_state == State::Created; }
    // Runs `action` once, from the event loop, after the first OnDraw (now if that has
    // happened already).
    void RunAfterFirstDraw(std::function<void()> action);

protected:
    // Handlers; each base version is the default handling of its event.
    virtual int OnCreate();
    virtual void OnSize(int width, int height);
    // Asked before every paint; true means the view erases its own background.
    virtual bool OnEraseBkgnd();
    virtual void OnDraw();
    virtual void OnDestroy();
    virtual void OnRButtonDown(Qt::MouseButtons buttons, QPoint point);
    virtual void OnRButtonUp(Qt::MouseButtons buttons, QPoint point);
    virtual void OnMouseMove(Qt::MouseButtons buttons, QPoint point);
    virtual void OnMButtonDown(Qt::MouseButtons buttons, QPoint point);
    virtual void OnMButtonUp(Qt::MouseButtons buttons, QPoint point);
    // `delta` in eighths of a degree of the wheel, positive away from the user.
    virtual void OnMouseWheel(int delta, QPoint point);
    // The capture was taken away (not released by ReleaseCapture).
    virtual void OnCaptureChanged();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class State { Constructed, Creating, Created, Destroyed };
    void Paint();
    void LoseCapture();
    QSize PixelSize() const;

    State m_state = State::Constructed;
    QWidget* m_container = nullptr;
    bool m_drawn = false;
    bool m_paintPending = false;
    bool m_capture = false;
    std::vector<std::function<void()>> m_afterFirstDraw;
};
