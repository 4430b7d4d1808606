// The view frame turns about lines through its origin parallel to the fixed x and y
// axes. Nothing re-orthogonalises it: rounding accumulates over a long drag.

#include "renderer/SpectrumRenderer.h"

#include <cmath>

namespace {

// Degrees to radians with the nine-digit constant the frame has always used.
constexpr double kRadiansPerDegree = 0.017453293;

enum class Axis { X, Y };

void RotatePoint(Vec3& point, const Vec3& eye, Axis axis, double cosine, double sine) {
    const float x = point.x - eye.x;
    const float y = point.y - eye.y;
    const float z = point.z - eye.z;
    float rx = x;
    float ry = y;
    float rz = z;
    if (axis == Axis::X) {
        ry = static_cast<float>(y * cosine - z * sine);
        rz = static_cast<float>(y * sine + z * cosine);
    } else {
        rx = static_cast<float>(x * cosine + z * sine);
        rz = static_cast<float>(z * cosine - x * sine);
    }
    point.x = rx + eye.x;
    point.y = ry + eye.y;
    point.z = rz + eye.z;
}

void RotateFrame(CSpectrumRenderer& frame, Axis axis, float degrees) {
    const double theta = degrees * kRadiansPerDegree;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    RotatePoint(frame.m_xEnd, frame.m_eye, axis, cosine, sine);
    RotatePoint(frame.m_yEnd, frame.m_eye, axis, cosine, sine);
    RotatePoint(frame.m_zEnd, frame.m_eye, axis, cosine, sine);
}

} // namespace

void CSpectrumRenderer::RotateX(float degrees) {
    RotateFrame(*this, Axis::X, degrees);
}

void CSpectrumRenderer::RotateY(float degrees) {
    RotateFrame(*this, Axis::Y, degrees);
}
