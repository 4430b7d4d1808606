// The overwriting builders of Matrix4: arbitrary-axis rotation, look-at and the
// camera and object frames, checked against textbook matrices in double.

#include "util/Matrix4.h"

#include "GeometryReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using reference::Dense;
using reference::MatrixNear;

Vec3 V(float x, float y, float z) {
    Vec3 v;
    v.Set(x, y, z);
    return v;
}

// One element of Matrix4::m by index, so that a case may state only the elements it cares about.
struct ExpectedElement {
    int index;
    double value;
};

std::vector<ExpectedElement> AllOf(const Dense& d) {
    std::vector<ExpectedElement> all;
    all.reserve(16);
    for (int k = 0; k < 16; ++k) {
        // Converts the linear index to row and column of the reference matrix: index 6 is row 2,
        // column 1.
        all.push_back({k, d(k % 4, k / 4)});
    }
    return all;
}

struct AxisCase {
    std::string name;
    float deg;
    Vec3 axis;
    std::vector<ExpectedElement> expected;
};

void PrintTo(const AxisCase& c, std::ostream* os) {
    *os << c.name;
}

class SetRotationAxis : public ::testing::TestWithParam<AxisCase> {};

// Principal axes of any length are recognised exactly; a unit axis elsewhere is the
// textbook rotation; a non-unit axis off the principal ones is not normalised.
TEST_P(SetRotationAxis, GivesTheExpectedElements) {
    const AxisCase& c = GetParam();
    // Runs the vector overload and the three-component overload against the same expectations.
    for (const bool separateComponents : {false, true}) {
        // Starting from NaN exposes any element the builder fails to write, because it would keep
        // its NaN.
        Matrix4 matrix = reference::NaNMatrix();
        if (separateComponents) {
            matrix.SetRotation(c.deg, c.axis.x, c.axis.y, c.axis.z);
        } else {
            matrix.SetRotation(c.deg, c.axis);
        }
        // Covers the elements a case does not list. NonUnitAxisIsNotNormalised names nine of the
        // sixteen, and the other seven are only required to be finite.
        EXPECT_TRUE(reference::AllFinite(matrix));
        for (const ExpectedElement& e : c.expected) {
            // The allowance grows with the expected value: 2e-6 up to magnitude 1, and 1.3e-5 for
            // the element 6.5.
            EXPECT_NEAR(matrix.m[e.index], e.value, 2e-6 * std::fmax(1.0, std::fabs(e.value)))
                << "m[" << e.index << "], separate components " << separateComponents;
        }
    }
}

// An axis pointing the negative way is expected as the positive axis with the angle negated, so 40
// degrees about (0, 0, -2) is -40 about z. In the non-normalised case, indices 3, 7, 11 and 12 to
// 15 are the bottom row and last column, which keep their affine values 0 and 1 whatever the axis
// length.
const AxisCase kAxisCases[] = {
    {"ZeroAxisIsZ", 40.0f, V(0, 0, 0), AllOf(reference::Rotation(40, 0, 0, 1))},
    {"NegativeLongZ", 40.0f, V(0, 0, -2), AllOf(reference::Rotation(-40, 0, 0, 1))},
    {"LongX", 40.0f, V(3, 0, 0), AllOf(reference::Rotation(40, 1, 0, 0))},
    {"NegativeShortY", 40.0f, V(0, -0.5f, 0), AllOf(reference::Rotation(-40, 0, 1, 0))},
    {"LongYNegativeAngle", -65.0f, V(0, 7, 0), AllOf(reference::Rotation(-65, 0, 1, 0))},
    {"UnitAxisOffPrincipal", 35.0f, V(0.36f, 0.48f, 0.8f),
     AllOf(reference::Rotation(35, 0.36, 0.48, 0.8))},
    {"UnitAxisInXzPlane", 200.0f, V(0.6f, 0, -0.8f), AllOf(reference::Rotation(200, 0.6, 0, -0.8))},
    // Not normalised: a rotation about (1, 2, 3) / |(1, 2, 3)| has no element above 1.
    {"NonUnitAxisIsNotNormalised",
     30.0f,
     V(1, 2, 3),
     {{6, 6.5}, {9, 5.5}, {3, 0}, {7, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 1}}},
    // y^2 + z^2 vanishes in single precision: still the rotation about x, not NaN.
    {"NearlyXWithTinyY", 25.0f, V(1, 1e-30f, 0), AllOf(reference::Rotation(25, 1, 0, 0))},
    {"NearlyMinusXWithTinyZ", 25.0f, V(-1, 0, 1e-25f), AllOf(reference::Rotation(-25, 1, 0, 0))},
};

INSTANTIATE_TEST_SUITE_P(Matrix4, SetRotationAxis, ::testing::ValuesIn(kAxisCases),
                         [](const auto& testCase) { return testCase.param.name; });

// The principal cases hand over to the principal builders, bit for bit.
TEST(Matrix4SetRotation, PrincipalAxesMatchThePrincipalBuildersExactly) {
    struct Case {
        Vec3 axis;
        void (Matrix4::*principal)(float);
        // Carries the direction of the axis into the angle: (0, 0, -2) at 123 degrees must equal
        // SetRotationZ(-123). The length of the axis plays no part.
        float sign;
    };
    const Case cases[] = {
        {V(0, 0, 0), &Matrix4::SetRotationZ, 1.0f}, {V(0, 0, -2), &Matrix4::SetRotationZ, -1.0f},
        {V(3, 0, 0), &Matrix4::SetRotationX, 1.0f}, {V(-1, 0, 0), &Matrix4::SetRotationX, -1.0f},
        {V(0, 9, 0), &Matrix4::SetRotationY, 1.0f}, {V(0, -0.5f, 0), &Matrix4::SetRotationY, -1.0f},
    };
    const float deg = 123.0f;
    for (const Case& c : cases) {
        Matrix4 viaAxis = reference::NaNMatrix();
        viaAxis.SetRotation(deg, c.axis);
        Matrix4 principal = reference::NaNMatrix();
        (principal.*c.principal)(c.sign * deg);
        // Bits are compared, not values within a tolerance, so a result from the general formula
        // that differs only by rounding or by the sign of a zero would fail.
        EXPECT_TRUE(reference::SameBits(viaAxis, principal))
            << "axis (" << c.axis.x << ", " << c.axis.y << ", " << c.axis.z << ")";
    }
}

// Pairs a builder call with the complete matrix it must produce. The call receives the matrix to
// overwrite, so the test chooses what it held before.
struct BuilderCase {
    std::string name;
    std::function<void(Matrix4&)> build;
    Dense expected;
};

void PrintTo(const BuilderCase& c, std::ostream* os) {
    *os << c.name;
}

class Matrix4Builder : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(Matrix4Builder, WritesAllSixteenElements) {
    // The old contents are NaN, so a builder that relied on the matrix already being the identity
    // would leave NaN behind.
    Matrix4 matrix = reference::NaNMatrix();
    GetParam().build(matrix);
    EXPECT_TRUE(MatrixNear(matrix, GetParam().expected, 1e-6));
}

Dense LookAtAlongItsOwnUp() {
    // Forward (0, 0, 1); side and up vanish; the translation is -forward . eye.
    Dense d;
    d(2, 2) = 1.0;
    // Belongs to the case with eye (1, 2, 3), centre (1, 2, 0) and up (0, 0, -2). The view
    // direction is (0, 0, -1) and the third row is its negation, (0, 0, 1), so the translation is
    // -(0 * 1 + 0 * 2 + 1 * 3) = -3. The elements not set here count on Dense starting at zero.
    d(2, 3) = -3.0;
    d(3, 3) = 1.0;
    return d;
}

// With the eye at the centre there is no view direction. All three axis rows, and the translations
// derived from them, are expected to be zero instead of NaN.
Dense OnlyBottomRightOne() {
    Dense d;
    d(3, 3) = 1.0;
    return d;
}

// Looking down -z with y up leaves the axes as they are, so the expected camera matrix is only the
// translation that brings the eye to the origin. An object frame along +z with y up likewise
// reduces to its position. RotationZ at 400 degrees also checks that angles beyond a full turn
// wrap to 40.
const BuilderCase kBuilderCases[] = {
    {"Translation", [](Matrix4& m) { m.SetTranslation(1, -2, 3.5f); },
     reference::Translation(1, -2, 3.5)},
    {"Scale", [](Matrix4& m) { m.SetScale(2, -3, 0.25f); }, reference::Scaling(2, -3, 0.25)},
    {"RotationX", [](Matrix4& m) { m.SetRotationX(30); }, reference::Rotation(30, 1, 0, 0)},
    {"RotationY", [](Matrix4& m) { m.SetRotationY(-100); }, reference::Rotation(-100, 0, 1, 0)},
    {"RotationZ", [](Matrix4& m) { m.SetRotationZ(400); }, reference::Rotation(400, 0, 0, 1)},
    {"LookAtDownMinusZ", [](Matrix4& m) { m.SetLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0); },
     reference::Translation(0, 0, -5)},
    {"CameraFrameDownMinusZ",
     [](Matrix4& m) { m.SetCameraFrame(V(0, 0, 5), V(0, 0, -1), V(0, 1, 0)); },
     reference::Translation(0, 0, -5)},
    {"ObjectFrameAlongZ", [](Matrix4& m) { m.SetObjectFrame(V(1, 2, 3), V(0, 0, 1), V(0, 1, 0)); },
     reference::Translation(1, 2, 3)},
    {"LookAtWithEyeAtCentre", [](Matrix4& m) { m.SetLookAt(2, 3, 4, 2, 3, 4, 0, 1, 0); },
     OnlyBottomRightOne()},
    {"LookAtWithUpAlongTheViewLine", [](Matrix4& m) { m.SetLookAt(1, 2, 3, 1, 2, 0, 0, 0, -2); },
     LookAtAlongItsOwnUp()},
};

INSTANTIATE_TEST_SUITE_P(Matrix4, Matrix4Builder, ::testing::ValuesIn(kBuilderCases),
                         [](const auto& testCase) { return testCase.param.name; });

// An orthonormal frame: direction a, up b and side n = b x a, the images of z, y and
// x under a rotation, and a position p.
class Matrix4Frame : public ::testing::Test {
protected:
    Matrix4Frame() {
        // The columns of a rotation are mutually perpendicular and of unit length, so the frame is
        // orthonormal up to rounding to float. No axis lines up with a world axis, so mixed-up
        // rows or signs show.
        const Dense r = reference::Rotation(35, 0.36, 0.48, 0.8);
        side = Column(r, 0);
        up = Column(r, 1);
        direction = Column(r, 2);
        position = V(1, -2, 4);
    }

    static Vec3 Column(const Dense& d, int c) {
        return V(static_cast<float>(d(0, c)), static_cast<float>(d(1, c)),
                 static_cast<float>(d(2, c)));
    }
    // The world point reached from position by the given offset. Transforming it tests an axis and
    // the translation together.
    Vec3 At(const Vec3& offset) const {
        return V(position.x + offset.x, position.y + offset.y, position.z + offset.z);
    }
    static void ExpectPointNear(const Vec3& actual, const Vec3& expected) {
        EXPECT_NEAR(actual.x, expected.x, 2e-6);
        EXPECT_NEAR(actual.y, expected.y, 2e-6);
        EXPECT_NEAR(actual.z, expected.z, 2e-6);
    }

    Vec3 position;
    Vec3 direction;
    Vec3 up;
    Vec3 side;
};

TEST_F(Matrix4Frame, CameraLooksFromPositionAlongDirection) {
    Matrix4 camera = reference::NaNMatrix();
    camera.SetCameraFrame(position, direction, up);
    ExpectPointNear(camera.TransformPoint(position), V(0, 0, 0));
    // The camera looks along its own -z, so a point one unit ahead lands at z = -1.
    ExpectPointNear(camera.TransformPoint(At(direction)), V(0, 0, -1));
    ExpectPointNear(camera.TransformPoint(At(up)), V(0, 1, 0));
    // side is up x direction, which points to the camera's left, because camera x is direction x
    // up. Hence -1 and not 1.
    ExpectPointNear(camera.TransformPoint(At(side)), V(-1, 0, 0));

    Matrix4 withSide = reference::NaNMatrix();
    // The caller passes up x direction here, the same vector as for the object frame, and must not
    // negate it for the camera. The result has to match the overload that derives the side itself.
    withSide.SetCameraFrame(position, direction, up, side);
    EXPECT_TRUE(MatrixNear(withSide, reference::FromMatrix(camera), 2e-6));
}

TEST_F(Matrix4Frame, ObjectFramePlacesTheAxesAtPosition) {
    Matrix4 object = reference::NaNMatrix();
    object.SetObjectFrame(position, direction, up);
    ExpectPointNear(object.TransformPoint(V(0, 0, 0)), position);
    // The object's own +z goes along direction, whereas the camera looks along its -z.
    ExpectPointNear(object.TransformPoint(V(0, 0, 1)), At(direction));
    ExpectPointNear(object.TransformPoint(V(0, 1, 0)), At(up));
    ExpectPointNear(object.TransformPoint(V(1, 0, 0)), At(side));

    Matrix4 withSide = reference::NaNMatrix();
    withSide.SetObjectFrame(position, direction, up, side);
    EXPECT_TRUE(MatrixNear(withSide, reference::FromMatrix(object), 2e-6));
}

// The object frame is not the camera frame's inverse: they differ by a half turn
// about y.
TEST_F(Matrix4Frame, CameraTimesObjectIsAHalfTurnAboutY) {
    Matrix4 camera;
    camera.SetCameraFrame(position, direction, up);
    Matrix4 object;
    object.SetObjectFrame(position, direction, up);
    // Follow the axes through both matrices: (0, 0, 1) goes to position + direction and then to
    // (0, 0, -1), and (1, 0, 0) goes to position + side and then to (-1, 0, 0), while y is kept.
    // That is the half turn.
    EXPECT_TRUE(MatrixNear(camera.Multiply(object), reference::Rotation(180, 0, 1, 0), 1e-5));
}

// A direction and an up vector whose cross product is zero, so that no side direction can be
// derived from them.
struct ParallelCase {
    std::string name;
    Vec3 direction;
    Vec3 up;
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
    *os << c.name;
}

class Matrix4ParallelFrame : public ::testing::TestWithParam<ParallelCase> {
protected:
    const Vec3 position = V(1, 2, 3);
};

// Direction and up without a side direction: the side is the zero vector, the
// matrix is finite and singular, and everything else is as usual.
TEST_P(Matrix4ParallelFrame, CameraFrameGetsAZeroSideRow) {
    const Vec3& a = GetParam().direction;
    const Vec3& b = GetParam().up;
    Matrix4 camera = reference::NaNMatrix();
    camera.SetCameraFrame(position, a, b);
    // Normalising the zero cross product would divide zero by zero, and the NaN would spread
    // through the side row. The assertion stops the test before the elements are compared.
    ASSERT_TRUE(reference::AllFinite(camera));
    Dense expected;
    using reference::Wide;
    // Up and direction are expected at the length they were given, not normalised. SameLine
    // therefore has (0, 0, 2) as its second row and (0, 0, 1) as its third.
    const double rows[3][3] = {
        {0, 0, 0}, {Wide(b.x), Wide(b.y), Wide(b.z)}, {-Wide(a.x), -Wide(a.y), -Wide(a.z)}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            expected(r, c) = rows[r][c];
        }
        // The factors 1, 2 and 3 are the coordinates of position and must change with it. For
        // SameLine the second row gives -(2 * 3) = -6.
        expected(r, 3) = -(rows[r][0] * 1 + rows[r][1] * 2 + rows[r][2] * 3);
    }
    expected(3, 3) = 1.0;
    EXPECT_TRUE(MatrixNear(camera, expected, 1e-6));

    const Matrix4 before = camera;
    // The zero row makes the determinant zero, so Invert must refuse and keep the matrix as it is.
    EXPECT_FALSE(camera.Invert());
    EXPECT_TRUE(reference::SameBits(before, camera));
}

TEST_P(Matrix4ParallelFrame, ObjectFrameGetsAZeroSideColumn) {
    const Vec3& a = GetParam().direction;
    const Vec3& b = GetParam().up;
    Matrix4 object = reference::NaNMatrix();
    object.SetObjectFrame(position, a, b);
    Dense expected;
    // The columns are the images of x, y and z, followed by the position. The zero first column
    // flattens the object's x axis to nothing.
    const Vec3 columns[4] = {V(0, 0, 0), b, a, position};
    for (int c = 0; c < 4; ++c) {
        expected(0, c) = reference::Wide(columns[c].x);
        expected(1, c) = reference::Wide(columns[c].y);
        expected(2, c) = reference::Wide(columns[c].z);
    }
    expected(3, 3) = 1.0;
    EXPECT_TRUE(MatrixNear(object, expected, 1e-6));
}

// Checks only that nothing becomes NaN or infinite when a degenerate frame is multiplied onto a
// rotated and translated matrix; the values are not compared.
TEST_P(Matrix4ParallelFrame, PostMultiplyingFormsStayFinite) {
    const Vec3& a = GetParam().direction;
    const Vec3& b = GetParam().up;
    Matrix4 start;
    start.SetRotation(20, 0.6f, 0.8f, 0);
    start.Translate(1, 2, 3);
    Matrix4 camera = start;
    camera.CameraFrame(position, a, b);
    Matrix4 object = start;
    object.ObjectFrame(position, a, b);
    EXPECT_TRUE(reference::AllFinite(camera));
    EXPECT_TRUE(reference::AllFinite(object));
}

// In OppositeOffAxis, up is -2 times direction. Its products are exact in float, so the cross
// product is exactly zero and not a small remainder.
const ParallelCase kParallelCases[] = {
    {"SameLine", V(0, 0, -1), V(0, 0, 2)},
    {"OppositeOffAxis", V(1, -2, 0.5f), V(-2, 4, -1)},
    {"ZeroUp", V(0.3f, 0, 0), V(0, 0, 0)},
    {"ZeroDirection", V(0, 0, 0), V(0, 1, 0)},
};

// Each of the four pairs runs through all three tests of the suite.
INSTANTIATE_TEST_SUITE_P(Matrix4, Matrix4ParallelFrame, ::testing::ValuesIn(kParallelCases),
                         [](const auto& testCase) { return testCase.param.name; });

} // namespace
