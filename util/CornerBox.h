#pragma once

#include "util/Vec3.h"

#include <array>
#include <cstddef>
#include <type_traits>

// A box given by two opposite corners and kept as explicit points, so that it can
// be turned, moved and scaled point by point and drawn as a wire frame.
//
// Corner k takes x from m_p1 when bit 0 of k is set (else m_p0), y from m_p0 when
// bit 1 is set (else m_p1) and z from m_p0 when bit 2 is set (else m_p1): corner 6
// is m_p0 and corner 1 is m_p1. With m_p0 below m_p1 on every axis, corners 0 to 3
// form the face at the larger z and 4 to 7 the face at the smaller z, each in the
// order (small x, large y), (large x, large y), (small x, small y), (large x, small y).
//
// All transforms act about the origin of the coordinate system, not about the
// centre. The fields are independent copies: after Set nothing recomputes one from
// another (rotations leave m_halfSize as it was, for instance). A default-made box
// is all zeros; nothing else is meaningful before Set.
struct CornerBox {
    Vec3 m_p0;
    Vec3 m_p1;
    std::array<Vec3, 8> m_corners;
    Vec3 m_centre;
    Vec3 m_halfSize;       // m_p1 - m_centre per axis, negative where p1 is below p0
    float m_length = 0.0f; // the caller's length; only Scale changes it

    // Any two corners, in any order on each axis.
    void Set(Vec3 p0, Vec3 p1, float length);

    // Both need a current OpenGL context (they live in the orvane_util_gl library).
    // They leave the current matrix and the enable state as they found them and the
    // current colour at (r, g, b, a). DrawWire draws the twelve edges as GL_LINES;
    // DrawCentre emits no vertex.
    void DrawWire(float r, float g, float b, float a) const;
    void DrawCentre(float r, float g, float b, float a) const;

    // Right-handed rotations about the principal axes through the origin, degrees.
    void RotateX(float deg);
    void RotateY(float deg);
    void RotateZ(float deg);
    // Rotation by Matrix4::SetRotation, with its rules for non-unit axes.
    void Rotate(float deg, const Vec3& axis);
    void Rotate(float deg, float x, float y, float z);
    // Moves every point by v (or by dx, dy, dz).
    void Translate(const Vec3& v);
    void Translate(float dx, float dy, float dz);
    // Uniform scaling about the origin; also scales m_halfSize and m_length.
    void Scale(float s);
};

static_assert(std::is_standard_layout_v<CornerBox> && std::is_trivially_copyable_v<CornerBox>,
              "CornerBox is a plain structure of floats");
static_assert(sizeof(CornerBox) == 37 * sizeof(float), "CornerBox holds 12 points and a length");
static_assert(offsetof(CornerBox, m_p1) == 3 * sizeof(float) &&
                  offsetof(CornerBox, m_corners) == 6 * sizeof(float) &&
                  offsetof(CornerBox, m_centre) == 30 * sizeof(float) &&
                  offsetof(CornerBox, m_halfSize) == 33 * sizeof(float) &&
                  offsetof(CornerBox, m_length) == 36 * sizeof(float),
              "CornerBox fields keep their documented order");
