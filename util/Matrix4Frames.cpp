// Look-at, camera-frame and object-frame builders of Matrix4 and their
// post-multiplying forms.
//
// The look-at matrix has the rows side, up and forward (forward pointing from the
// centre back to the eye), followed by a translation that moves the eye to the
// origin. The camera frame is the same shape built from caller-supplied vectors;
// the object frame places those vectors as columns instead, so it maps the
// object's axes into the world rather than the world into the camera.

#include "util/Matrix4.h"

#include "util/Matrix4Arithmetic.h"

#include <cmath>
#include <cstddef>

using matrix4_detail::Narrow;
using matrix4_detail::Wide;

namespace {

struct Double3 {
    double x;
    double y;
    double z;
};

Double3 Cross(const Double3& a, const Double3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero-length vector is left as it is rather than turned into NaNs.
Double3 NormalisedUnlessZero(const Double3& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0) {
        return v;
    }
    return {v.x / length, v.y / length, v.z / length};
}

Double3 Widen(const Vec3& v) {
    return {Wide(v.x), Wide(v.y), Wide(v.z)};
}

// Side = (up x direction) / |up x direction|. Parallel vectors (or a zero one) have
// no side direction: the side is then the zero vector, so the frame comes out
// singular but finite instead of full of NaNs.
Vec3 FrameSide(const Vec3& direction, const Vec3& up) {
    const Double3 side = NormalisedUnlessZero(Cross(Widen(up), Widen(direction)));
    Vec3 result;
    result.Set(Narrow(side.x), Narrow(side.y), Narrow(side.z));
    return result;
}

} // namespace

void Matrix4::SetLookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY,
                        double centreZ, double upX, double upY, double upZ) {
    const Double3 forward = NormalisedUnlessZero({eyeX - centreX, eyeY - centreY, eyeZ - centreZ});
    const Double3 side = Cross({upX, upY, upZ}, forward);
    // Up comes from the side before it is normalised; it is normalised on its own.
    const Double3 up = NormalisedUnlessZero(Cross(forward, side));
    const Double3 unitSide = NormalisedUnlessZero(side);

    m[0] = Narrow(unitSide.x);
    m[4] = Narrow(unitSide.y);
    m[8] = Narrow(unitSide.z);
    m[1] = Narrow(up.x);
    m[5] = Narrow(up.y);
    m[9] = Narrow(up.z);
    m[2] = Narrow(forward.x);
    m[6] = Narrow(forward.y);
    m[10] = Narrow(forward.z);
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    Translate(-Narrow(eyeX), -Narrow(eyeY), -Narrow(eyeZ));
}

void Matrix4::SetCameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                             const Vec3& side) {
    m[0] = -side.x;
    m[4] = -side.y;
    m[8] = -side.z;
    m[1] = up.x;
    m[5] = up.y;
    m[9] = up.z;
    m[2] = -direction.x;
    m[6] = -direction.y;
    m[10] = -direction.z;
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    Translate(-position.x, -position.y, -position.z);
}

void Matrix4::SetCameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up) {
    SetCameraFrame(position, direction, up, FrameSide(direction, up));
}

void Matrix4::SetObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                             const Vec3& side) {
    Matrix4 basis;
    const Vec3* columns[3] = {&side, &up, &direction};
    for (std::size_t c = 0; c < 3; ++c) {
        basis.m[4 * c] = columns[c]->x;
        basis.m[4 * c + 1] = columns[c]->y;
        basis.m[4 * c + 2] = columns[c]->z;
        basis.m[4 * c + 3] = 0.0f;
    }
    basis.m[12] = basis.m[13] = basis.m[14] = 0.0f;
    basis.m[15] = 1.0f;
    SetTranslation(position.x, position.y, position.z);
    PostMultiply(basis);
}

void Matrix4::SetObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up) {
    SetObjectFrame(position, direction, up, FrameSide(direction, up));
}

Matrix4& Matrix4::LookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY,
                         double centreZ, double upX, double upY, double upZ) {
    Matrix4 view;
    view.SetLookAt(eyeX, eyeY, eyeZ, centreX, centreY, centreZ, upX, upY, upZ);
    return PostMultiply(view);
}

Matrix4& Matrix4::CameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                              const Vec3& side) {
    Matrix4 frame;
    frame.SetCameraFrame(position, direction, up, side);
    return PostMultiply(frame);
}

Matrix4& Matrix4::CameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up) {
    Matrix4 frame;
    frame.SetCameraFrame(position, direction, up);
    return PostMultiply(frame);
}

Matrix4& Matrix4::ObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                              const Vec3& side) {
    Matrix4 frame;
    frame.SetObjectFrame(position, direction, up, side);
    return PostMultiply(frame);
}

Matrix4& Matrix4::ObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up) {
    Matrix4 frame;
    frame.SetObjectFrame(position, direction, up);
    return PostMultiply(frame);
}
