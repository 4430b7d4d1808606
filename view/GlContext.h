#pragma once

#include <memory>

class QOpenGLContext;
class QSurfaceFormat;
class QWindow;

// Failures a test can ask the view's OpenGL set-up and tear-down to report, so the
// messages of paths that a working driver never takes can be seen.
struct GlFaults {
    bool noDeviceContext = false;
    bool noPixelFormat = false;
    bool noContext = false;
    bool noMakeCurrent = false;
    bool noDoneCurrent = false;
    bool noDeleteContext = false;
};

// Owns the view's one OpenGL context. Non-copyable; the context is deleted once,
// by Delete() or by the destructor.
class CGlContext {
public:
    explicit CGlContext(const GlFaults& faults);
    ~CGlContext();
    CGlContext(const CGlContext&) = delete;
    CGlContext& operator=(const CGlContext&) = delete;

    // Makes a context of `format`; false when the platform cannot.
    bool Create(const QSurfaceFormat& format);
    // Binds it to `surface` on this thread; false when that fails or there is none.
    bool MakeCurrent(QWindow& surface);
    // Leaves no context current on this thread.
    bool DoneCurrent();
    // Deletes the context; false when there was none to delete.
    bool Delete();
    // Shows the back buffer of `surface`; needs the context to be current on it.
    void SwapBuffers(QWindow& surface);

    bool IsCurrent() const { return m_current; }

private:
    GlFaults m_faults;
    std::unique_ptr<QOpenGLContext> m_context;
    bool m_current = false;
};
