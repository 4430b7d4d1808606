// OpenGL drawing of a CornerBox, kept apart so that the rest of util links
// without OpenGL.

#include "util/CornerBox.h"

#include <GL/gl.h>

#include <cstddef>

namespace {

// glVertex3fv reads three consecutive floats starting at x.
static_assert(sizeof(Vec3) == 3 * sizeof(float) && offsetof(Vec3, y) == sizeof(float) &&
                  offsetof(Vec3, z) == 2 * sizeof(float),
              "Vec3 is three packed floats");

// The twelve edges, each once: the face of corners 0 to 3, the four edges joining
// the faces, then the face of corners 4 to 7.
constexpr int kEdges[12][2] = {{0, 1}, {3, 2}, {1, 3}, {0, 2}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

} // namespace

void CornerBox::DrawWire(float r, float g, float b, float a) const {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glColor4f(r, g, b, a);
    glBegin(GL_LINES);
    for (const auto& edge : kEdges) {
        glVertex3fv(&m_corners[edge[0]].x);
        glVertex3fv(&m_corners[edge[1]].x);
    }
    glEnd();
    glPopAttrib();
}

// Sets up the centre as the origin of an unlit drawing in the box's colour but
// draws nothing there; what remains afterwards is the current colour.
void CornerBox::DrawCentre(float r, float g, float b, float a) const {
    glPushMatrix();
    glTranslatef(m_centre.x, m_centre.y, m_centre.z);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glColor4f(r, g, b, a);
    glPopAttrib();
    glPopMatrix();
}
