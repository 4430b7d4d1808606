// The renderer's OpenGL output: the image as a pixel rectangle and the view frame as
// three lines. Kept apart so the core links without a window system.

#include "renderer/SpectrumRenderer.h"

#include <GL/gl.h>

void CSpectrumRenderer::DrawImage() {
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(250, 100);
    // Rows are 3 * width bytes with no padding; an alignment of 4 would read past
    // the buffer for widths like 2.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(m_imageWidth, m_imageHeight, GL_RGB, GL_UNSIGNED_BYTE, m_image.get());
    // Set after the draw on purpose: it applies from the next draw on.
    glPixelZoom(2.0f, 2.0f);
    glFlush();
}

void CSpectrumRenderer::DrawImageAt(int x, int y, float zoom) {
    glClear(GL_COLOR_BUFFER_BIT);
    // A raster position outside the viewport would be invalid and draw nothing; moving
    // it from a valid one with an empty bitmap keeps it valid anywhere, so an image
    // that is partly off the view is still drawn where it shows.
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<float>(x), static_cast<float>(y), nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelZoom(zoom, zoom);
    glDrawPixels(m_imageWidth, m_imageHeight, GL_RGB, GL_UNSIGNED_BYTE, m_image.get());
    // DrawImage's state afterwards, so that either draw may follow.
    glPixelZoom(2.0f, 2.0f);
    glFlush();
}

void CSpectrumRenderer::DrawFrame() {
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(m_eye.x, m_eye.y, m_eye.z);
    glVertex3f(m_xEnd.x, m_xEnd.y, m_xEnd.z);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(m_eye.x, m_eye.y, m_eye.z);
    glVertex3f(m_yEnd.x, m_yEnd.y, m_yEnd.z);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(m_eye.x, m_eye.y, m_eye.z);
    glVertex3f(m_zEnd.x, m_zEnd.y, m_zEnd.z);
    glEnd();
}
