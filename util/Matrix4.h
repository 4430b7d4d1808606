#pragma once

#include "util/Vec3.h"
#include "util/Vec4.h"

#include <type_traits>

// A 4x4 single-precision transform in OpenGL's conventions.
//
// Element k is m[k] in OpenGL's column-major order: m[4 * column + row], so the
// translation is m[12..14] and m[3], m[7], m[11], m[15] form the bottom row. The
// sixteen floats can be passed unchanged to glLoadMatrixf or glMultMatrixf.
//
// A default-made matrix is all zeros, not the identity; every Set operation writes
// all sixteen elements. The post-multiplying
// operations turn M into M * X, as glRotatef, glTranslatef, glScalef and
// gluLookAt do to OpenGL's current matrix, and return the matrix for chaining.
// Angles are in degrees. Arithmetic runs in double precision and each element is
// stored back as a float. Nothing allocates or throws.
struct Matrix4 {
    float m[16] = {};

    // Overwriting builders.
    void SetTranslation(float x, float y, float z);
    void SetScale(float sx, float sy, float sz);
    void SetRotationX(float deg);
    void SetRotationY(float deg);
    void SetRotationZ(float deg);
    // Rotation about an axis through the origin. The axis is not normalised:
    // an axis along a principal direction (or the zero axis, taken as +z) gives the
    // exact principal rotation whatever its length, a unit axis gives the rotation
    // glRotatef builds, and any other length gives a matrix that is not a rotation.
    // An axis whose y and z are too small to square in single precision counts as
    // the x axis.
    void SetRotation(float deg, const Vec3& axis);
    void SetRotation(float deg, float x, float y, float z);
    // The matrix gluLookAt builds; a zero-length forward or side vector is left
    // unnormalised (zero) instead of producing NaNs.
    void SetLookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY,
                   double centreZ, double upX, double upY, double upZ);
    // View of a camera at position looking along direction: rows -side, up, -direction,
    // then the translation by -position. The vectors are used as given.
    void SetCameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                        const Vec3& side);
    // Side = normalised up x direction. When up and direction are parallel (or one is
    // zero) the cross product is zero and side is taken as the zero vector, giving a
    // singular but finite matrix.
    void SetCameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up);
    // Places an object at position: columns side, up, direction, position.
    void SetObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                        const Vec3& side);
    // Side as for the three-argument SetCameraFrame, zero for parallel vectors.
    void SetObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up);

    // Post-multiplying forms: M becomes M * X for the X of the matching builder.
    Matrix4& RotateX(float deg);
    Matrix4& RotateY(float deg);
    Matrix4& RotateZ(float deg);
    Matrix4& Rotate(float deg, const Vec3& axis);
    Matrix4& Rotate(float deg, float x, float y, float z);
    Matrix4& Translate(float x, float y, float z);
    Matrix4& Translate(const Vec3& v);
    Matrix4& Scale(float sx, float sy, float sz);
    Matrix4& LookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY,
                    double centreZ, double upX, double upY, double upZ);
    Matrix4& CameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                         const Vec3& side);
    Matrix4& CameraFrame(const Vec3& position, const Vec3& direction, const Vec3& up);
    Matrix4& ObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                         const Vec3& side);
    Matrix4& ObjectFrame(const Vec3& position, const Vec3& direction, const Vec3& up);
    // b may be this matrix itself.
    Matrix4& PostMultiply(const Matrix4& b);

    // Queries; the matrix is not changed.
    [[nodiscard]] Matrix4 Multiply(const Matrix4& b) const;
    // Applies the upper three rows to (p, 1); the bottom row is ignored and nothing
    // is divided by w.
    [[nodiscard]] Vec3 TransformPoint(const Vec3& p) const;
    // The full product M * v, all four rows.
    [[nodiscard]] Vec4 Transform4(const Vec4& v) const;
    // Copies the nine elements outside the given column and row (each 0 to 3),
    // column by column, into out. Indices outside 0 to 3 yield a meaningless
    // sub-matrix but never access outside the two arrays.
    void Minor(float (&out)[9], int column, int row) const;
    // The determinant, by cofactors along the first column, each term in double and
    // the running sum stored as float after each.
    [[nodiscard]] float Determinant() const;
    // Replaces the matrix by its inverse and returns true, or returns false and leaves
    // it unchanged when |determinant| < 0.0005 or the determinant is not finite. The
    // threshold is absolute, so a uniform scaling by less than about 0.079 counts as
    // singular.
    [[nodiscard]] bool Invert();
};

static_assert(sizeof(Matrix4) == 16 * sizeof(float), "Matrix4 is exactly sixteen floats");
static_assert(std::is_standard_layout_v<Matrix4> && std::is_trivially_copyable_v<Matrix4>,
              "Matrix4 is a plain value that OpenGL can read directly");
static_assert(!std::is_polymorphic_v<Matrix4>, "Matrix4 has no virtual table");
