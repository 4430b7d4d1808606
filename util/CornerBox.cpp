// Setting and transforming a CornerBox. The principal rotations use their own
// double-precision degree constant, which differs in the last digits from the one
// Matrix4 uses; Rotate goes through Matrix4 and so follows Matrix4's rules.

#include "util/CornerBox.h"

#include "util/Matrix4.h"

#include <cmath>

namespace {

// Rounded to nine decimals, so 180 degrees becomes 3.14159274 and its sine about -8.6e-8 instead
// of 0.
constexpr double kBoxRadiansPerDegree = 0.017453293;

double Wide(float v) {
    return static_cast<double>(v);
}
float Narrow(double v) {
    return static_cast<float>(v);
}

// The points that every transform moves; m_halfSize and m_length are not among them.
template <typename Transform> void ForEachPoint(CornerBox& box, Transform transform) {
    // The transform gets each point by reference and must change it in place.
    for (Vec3& corner : box.m_corners) {
        transform(corner);
    }
    transform(box.m_p0);
    transform(box.m_p1);
    transform(box.m_centre);
}

struct CosSin {
    double c;
    double s;
};

CosSin BoxAngle(float deg) {
    const double rad = Wide(deg) * kBoxRadiansPerDegree;
    return {std::cos(rad), std::sin(rad)};
}

} // namespace

void CornerBox::Set(Vec3 p0, Vec3 p1, float length) {
    m_p0 = p0;
    m_p1 = p1;
    // Bit 0 of k picks x from p1 when set, but bits 1 and 2 pick y and z from p0 when set. So
    // corner 1 is p1, corner 6 is p0, and corner 0 is (p0.x, p1.y, p1.z).
    for (int k = 0; k < 8; ++k) {
        m_corners[k].Set((k & 1) != 0 ? p1.x : p0.x, (k & 2) != 0 ? p0.y : p1.y,
                         (k & 4) != 0 ? p0.z : p1.z);
    }
    m_centre.Set(Narrow((Wide(p1.x) + Wide(p0.x)) * 0.5), Narrow((Wide(p1.y) + Wide(p0.y)) * 0.5),
                 Narrow((Wide(p1.z) + Wide(p0.z)) * 0.5));
    // Signed: with p0 at the origin and p1 = (4, 2, -6) the centre is (2, 1, -3) and so is the
    // half size. It is measured from the centre already rounded to float.
    m_halfSize.Set(Narrow(Wide(m_p1.x) - Wide(m_centre.x)), Narrow(Wide(m_p1.y) - Wide(m_centre.y)),
                   Narrow(Wide(m_p1.z) - Wide(m_centre.z)));
    m_length = length;
}

// Turns about the origin, not the box's centre, so m_centre moves as well. A positive angle takes
// +y toward +z.
void CornerBox::RotateX(float deg) {
    const CosSin a = BoxAngle(deg);
    ForEachPoint(*this, [a](Vec3& p) {
        // Both old coordinates are read before either is written, since the new z still needs the
        // old y.
        const double y = Wide(p.y);
        const double z = Wide(p.z);
        p.y = Narrow(y * a.c - z * a.s);
        p.z = Narrow(y * a.s + z * a.c);
    });
}

// A positive angle takes +z toward +x, hence the minus sign in the z line rather than the x line.
void CornerBox::RotateY(float deg) {
    const CosSin a = BoxAngle(deg);
    ForEachPoint(*this, [a](Vec3& p) {
        const double x = Wide(p.x);
        const double z = Wide(p.z);
        p.x = Narrow(x * a.c + z * a.s);
        p.z = Narrow(z * a.c - x * a.s);
    });
}

void CornerBox::RotateZ(float deg) {
    const CosSin a = BoxAngle(deg);
    ForEachPoint(*this, [a](Vec3& p) {
        const double x = Wide(p.x);
        const double y = Wide(p.y);
        p.x = Narrow(x * a.c - y * a.s);
        p.y = Narrow(x * a.s + y * a.c);
    });
}

void CornerBox::Rotate(float deg, const Vec3& axis) {
    Matrix4 rotation;
    rotation.SetRotation(deg, axis);
    // Capturing the matrix by reference is enough, as ForEachPoint calls the lambda only before it
    // returns.
    ForEachPoint(*this, [&rotation](Vec3& p) { p = rotation.TransformPoint(p); });
}

void CornerBox::Rotate(float deg, float x, float y, float z) {
    Vec3 axis;
    axis.Set(x, y, z);
    Rotate(deg, axis);
}

void CornerBox::Translate(const Vec3& v) {
    Translate(v.x, v.y, v.z);
}

void CornerBox::Translate(float dx, float dy, float dz) {
    ForEachPoint(*this, [dx, dy, dz](Vec3& p) {
        p.Set(Narrow(Wide(p.x) + Wide(dx)), Narrow(Wide(p.y) + Wide(dy)),
              Narrow(Wide(p.z) + Wide(dz)));
    });
}

// Scales about the origin, so a box away from it also moves: factor 2 takes a centre of (2, 1, -3)
// to (4, 2, -6).
void CornerBox::Scale(float s) {
    const double factor = Wide(s);
    const auto scale = [factor](Vec3& p) {
        p.Set(Narrow(Wide(p.x) * factor), Narrow(Wide(p.y) * factor), Narrow(Wide(p.z) * factor));
    };
    ForEachPoint(*this, scale);
    // ForEachPoint leaves out the half size and the length, so they are scaled here to stay in
    // proportion with the corners. A negative factor flips their signs.
    scale(m_halfSize);
    m_length = Narrow(Wide(m_length) * factor);
}
