// Builders, post-multiplying forms, products and point transforms of Matrix4.
//
// The in-place principal rotations and the translation combine columns of a copy
// instead of forming a full product, which is what M * Rx, M * Ry, M * Rz and
// M * T reduce to.

#include "util/Matrix4.h"

#include "util/Matrix4Arithmetic.h"

#include <cmath>
#include <limits>

using matrix4_detail::Narrow;
using matrix4_detail::Wide;

namespace {

// The float nearest to pi / 180; the product with an angle is formed in double.
constexpr float kRadiansPerDegree = 0.017453292f;

double Radians(float deg) {
    return Wide(deg) * Wide(kRadiansPerDegree);
}

void SetIdentity(float (&m)[16]) {
    for (int k = 0; k < 16; ++k) {
        m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    }
}

} // namespace

void Matrix4::SetTranslation(float x, float y, float z) {
    SetIdentity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void Matrix4::SetScale(float sx, float sy, float sz) {
    SetIdentity(m);
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
}

void Matrix4::SetRotationX(float deg) {
    const double rad = Radians(deg);
    const float c = Narrow(std::cos(rad));
    const float s = Narrow(std::sin(rad));
    SetIdentity(m);
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
}

void Matrix4::SetRotationY(float deg) {
    const double rad = Radians(deg);
    const float c = Narrow(std::cos(rad));
    const float s = Narrow(std::sin(rad));
    SetIdentity(m);
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
}

void Matrix4::SetRotationZ(float deg) {
    const double rad = Radians(deg);
    const float c = Narrow(std::cos(rad));
    const float s = Narrow(std::sin(rad));
    SetIdentity(m);
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
}

void Matrix4::SetRotation(float deg, const Vec3& axis) {
    SetRotation(deg, axis.x, axis.y, axis.z);
}

// An axis along a principal direction is recognised by exact zeros and gets the
// principal rotation, its sign choosing the sense. Every other axis goes through a
// closed form that is the textbook rotation for a unit axis; it divides by
// D = y^2 + z^2 and never by the axis length, so other lengths do not give rotations.
void Matrix4::SetRotation(float deg, float x, float y, float z) {
    if (x == 0.0f && y == 0.0f) {
        SetRotationZ(z < 0.0f ? -deg : deg);
        return;
    }
    if (x == 0.0f && z == 0.0f) {
        SetRotationY(y < 0.0f ? -deg : deg);
        return;
    }
    if (y == 0.0f && z == 0.0f) {
        SetRotationX(x < 0.0f ? -deg : deg);
        return;
    }

    const double xd = Wide(x);
    const double yd = Wide(y);
    const double zd = Wide(z);
    // Each intermediate is deliberately rounded to float before use.
    const float x2 = Narrow(xd * xd);
    const float y2 = Narrow(yd * yd);
    const float z2 = Narrow(zd * zd);
    const float d = Narrow(std::sqrt(yd * yd + zd * zd));
    const float dd = Narrow(Wide(d) * Wide(d));
    // y and z so small against x that D is not a normal float: the axis is the x axis
    // to float precision, and dividing by D would give NaN or noise.
    if (dd < std::numeric_limits<float>::min()) {
        SetRotationX(x < 0.0f ? -deg : deg);
        return;
    }
    const double rad = Radians(deg);
    const float sn = Narrow(std::sin(rad));
    const float cs = Narrow(std::cos(rad));
    const double S = Wide(sn);
    const double C = Wide(cs);
    const double D = Wide(dd);
    const double X2 = Wide(x2);
    const double Y2 = Wide(y2);
    const double Z2 = Wide(z2);
    const double Pxy = Wide(Narrow((1.0 - C) * xd * yd));
    const double Pxz = Wide(Narrow((1.0 - C) * xd * zd));
    const double Q = Wide(Narrow(-C * (1.0 - X2) * yd * zd));
    const double W = Wide(Narrow(Z2 + Y2));
    const double YZ = Wide(Narrow(yd * zd));

    m[0] = Narrow(C * D + X2);
    m[1] = Narrow(Pxy + S * zd);
    m[2] = Narrow(Pxz - S * yd);
    m[3] = 0.0f;
    m[4] = Narrow(Pxy - S * zd);
    m[5] = Narrow(Y2 + C * (X2 * Y2 + Z2) / D);
    m[6] = Narrow(YZ + (S * xd * W + Q) / D);
    m[7] = 0.0f;
    m[8] = Narrow(Pxz + S * yd);
    m[9] = Narrow(YZ + (-S * xd * W + Q) / D);
    m[10] = Narrow(Z2 + C * (X2 * Z2 + Y2) / D);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

Matrix4& Matrix4::RotateX(float deg) {
    const double rad = Radians(deg);
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const Matrix4 k = *this;
    for (int r = 0; r < 4; ++r) {
        m[4 + r] = Narrow(c * Wide(k.m[4 + r]) + s * Wide(k.m[8 + r]));
        m[8 + r] = Narrow(-s * Wide(k.m[4 + r]) + c * Wide(k.m[8 + r]));
    }
    return *this;
}

Matrix4& Matrix4::RotateY(float deg) {
    const double rad = Radians(deg);
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const Matrix4 k = *this;
    for (int r = 0; r < 4; ++r) {
        m[r] = Narrow(c * Wide(k.m[r]) - s * Wide(k.m[8 + r]));
        m[8 + r] = Narrow(s * Wide(k.m[r]) + c * Wide(k.m[8 + r]));
    }
    return *this;
}

Matrix4& Matrix4::RotateZ(float deg) {
    const double rad = Radians(deg);
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const Matrix4 k = *this;
    for (int r = 0; r < 4; ++r) {
        m[r] = Narrow(c * Wide(k.m[r]) + s * Wide(k.m[4 + r]));
        m[4 + r] = Narrow(-s * Wide(k.m[r]) + c * Wide(k.m[4 + r]));
    }
    return *this;
}

Matrix4& Matrix4::Rotate(float deg, const Vec3& axis) {
    return Rotate(deg, axis.x, axis.y, axis.z);
}

Matrix4& Matrix4::Rotate(float deg, float x, float y, float z) {
    Matrix4 rotation;
    rotation.SetRotation(deg, x, y, z);
    return PostMultiply(rotation);
}

Matrix4& Matrix4::Translate(float x, float y, float z) {
    const Matrix4 k = *this;
    for (int r = 0; r < 4; ++r) {
        m[12 + r] = Narrow(Wide(x) * Wide(k.m[r]) + Wide(y) * Wide(k.m[4 + r]) +
                           Wide(z) * Wide(k.m[8 + r]) + Wide(k.m[12 + r]));
    }
    return *this;
}

Matrix4& Matrix4::Translate(const Vec3& v) {
    return Translate(v.x, v.y, v.z);
}

Matrix4& Matrix4::Scale(float sx, float sy, float sz) {
    for (int r = 0; r < 4; ++r) {
        m[r] = Narrow(Wide(m[r]) * Wide(sx));
        m[4 + r] = Narrow(Wide(m[4 + r]) * Wide(sy));
        m[8 + r] = Narrow(Wide(m[8 + r]) * Wide(sz));
    }
    return *this;
}

Matrix4& Matrix4::PostMultiply(const Matrix4& b) {
    // Multiply reads everything into a temporary first, so b may alias *this.
    *this = Multiply(b);
    return *this;
}

Matrix4 Matrix4::Multiply(const Matrix4& b) const {
    Matrix4 product;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += Wide(m[4 * k + j]) * Wide(b.m[4 * i + k]);
            }
            product.m[4 * i + j] = Narrow(sum);
        }
    }
    return product;
}

Vec3 Matrix4::TransformPoint(const Vec3& p) const {
    const double x = Wide(p.x);
    const double y = Wide(p.y);
    const double z = Wide(p.z);
    Vec3 result;
    result.x = Narrow(Wide(m[0]) * x + Wide(m[4]) * y + Wide(m[8]) * z + Wide(m[12]));
    result.y = Narrow(Wide(m[1]) * x + Wide(m[5]) * y + Wide(m[9]) * z + Wide(m[13]));
    result.z = Narrow(Wide(m[2]) * x + Wide(m[6]) * y + Wide(m[10]) * z + Wide(m[14]));
    return result;
}

Vec4 Matrix4::Transform4(const Vec4& v) const {
    const double in[4] = {Wide(v.x), Wide(v.y), Wide(v.z), Wide(v.w)};
    float out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = Narrow(Wide(m[r]) * in[0] + Wide(m[4 + r]) * in[1] + Wide(m[8 + r]) * in[2] +
                        Wide(m[12 + r]) * in[3]);
    }
    Vec4 result;
    result.Set(out[0], out[1], out[2], out[3]);
    return result;
}
