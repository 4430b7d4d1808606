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
