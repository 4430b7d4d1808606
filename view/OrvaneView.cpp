#include "view/OrvaneView.h"

#include "renderer/SpectrumRenderer.h"

#include <QSurfaceFormat>

// Qt's OpenGL headers must come before the system's.
#include <QOpenGLContext>
#include <GL/gl.h>
#include <GL/glu.h>

bool g_noVolume = true;

GlFaults COrvaneView::s_faultsForNewViews;

namespace {

// Double-buffered RGB with 8 bits per channel, no alpha, a 16-bit depth buffer and
// the fixed-function pipeline the renderer draws with.
QSurfaceFormat ViewFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(16);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

} // namespace

COrvaneView::COrvaneView(const GlFaults& faults)
    : CViewBase(QSurface::OpenGLSurface), m_faults(faults) {
    setFormat(ViewFormat());
}

COrvaneView::~COrvaneView() = default;

int COrvaneView::OnCreate() {
    if (CViewBase::OnCreate() == -1) {
        return -1;
    }
    SetupOpenGL();
    // No swap follows, so the first paint clears it again.
    g_renderer.DrawFrame();
    return 0;
}

bool COrvaneView::SetupOpenGL() {
    m_pDC = m_faults.noDeviceContext || handle() == nullptr ? nullptr : this;
    if (m_pDC == nullptr) {
        MessageBox(QStringLiteral("Error Obtaining DC"));
        return false;
    }
    if (!SetupPixelFormat()) {
        return false;
    }
    m_hRC = std::make_unique<CGlContext>(m_faults);
    if (!m_hRC->Create(ViewFormat())) {
        MessageBox(QStringLiteral("Error Creating RC"));
        return false;
    }
    if (!m_hRC->MakeCurrent(*m_pDC)) {
        MessageBox(QStringLiteral("Error making RC Current"));
        return false;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    return true;
}

bool COrvaneView::SetupPixelFormat() {
    // The format was asked for before the window was made; the window system chose
    // the nearest configuration then. Without OpenGL support there is none.
    return !m_faults.noPixelFormat && m_pDC->supportsOpenGL();
}

void COrvaneView::OnSize(int width, int height) {
    CViewBase::OnSize(width, height);
    if (width <= 0 || height <= 0) {
        return;
    }
    m_viewWidth = width;
    m_viewHeight = height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, static_cast<double>(width), 0.0, static_cast<double>(height));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool COrvaneView::OnEraseBkgnd() {
    // Every pixel comes from the paint; erasing in between would flicker.
    return true;
}

void COrvaneView::OnDraw() {
    if (m_hRC == nullptr || !m_hRC->IsCurrent()) {
        // Without a usable context a paint changes nothing that is seen.
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderScene();
    glFinish();
    m_hRC->SwapBuffers(*m_pDC);
    ++m_presentedFrames;
    if (m_presentedListener) {
        m_presentedListener();
    }
}

void COrvaneView::RenderScene() {
    if (m_placementMode == PlacementMode::Default) {
        g_renderer.DrawImage();
    } else {
        const ImagePlacement placement = CurrentPlacement();
        g_renderer.DrawImageAt(static_cast<int>(placement.x), static_cast<int>(placement.y),
                               static_cast<float>(placement.zoom));
    }
    g_renderer.DrawFrame();
}

void COrvaneView::OnDestroy() {
    CViewBase::OnDestroy();
    // Each step runs whatever became of the one before. With no context there is
    // nothing current to leave, but nothing to delete either.
    const bool released = m_hRC == nullptr || m_hRC->DoneCurrent();
    if (!released) {
        MessageBox(QStringLiteral("Could not make RC non-current"));
    }
    const bool deleted = m_hRC != nullptr && m_hRC->Delete();
    if (!deleted) {
        MessageBox(QStringLiteral("Could not delete RC"));
    }
    m_hRC.reset();
    m_pDC = nullptr;
}
