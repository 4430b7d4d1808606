/*
 * Creates, binds and deletes one Qt OpenGL context, and can report injected failures instead.
 * Create must succeed before MakeCurrent can, and m_current records how the last bind went.
 * SwapBuffers does nothing unless that flag is set.
 */
#include "view/GlContext.h"

#include <QOpenGLContext>
#include <QWindow>

CGlContext::CGlContext(const GlFaults& faults) : m_faults(faults) {}

// Defined here because destroying the unique_ptr needs the complete QOpenGLContext, which the
// header only forward-declares.
CGlContext::~CGlContext() = default;

bool CGlContext::Create(const QSurfaceFormat& format) {
    if (m_faults.noContext) {
        return false;
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create()) {
        return false;
    }
    m_context = std::move(context);
    return true;
}

bool CGlContext::MakeCurrent(QWindow& surface) {
    if (m_faults.noMakeCurrent || m_context == nullptr) {
        return false;
    }
    m_current = m_context->makeCurrent(&surface);
    return m_current;
}

bool CGlContext::DoneCurrent() {
    if (m_faults.noDoneCurrent) {
        return false;
    }
    if (m_context != nullptr) {
        m_context->doneCurrent();
    }
    m_current = false;
    return true;
}

bool CGlContext::Delete() {
    m_current = false;
    const bool had = m_context != nullptr;
    m_context.reset();
    // The fault changes only the answer; the context is already gone.
    return had && !m_faults.noDeleteContext;
}

void CGlContext::SwapBuffers(QWindow& surface) {
    if (m_context != nullptr && m_current) {
        m_context->swapBuffers(&surface);
    }
}
