// Setting and transforming a CornerBox.

#include "util/CornerBox.h"

#include "GeometryReference.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

namespace {

Vec3 V(float x, float y, float z) {
    Vec3 v;
    v.Set(x, y, z);
    return v;
}

::testing::AssertionResult PointNear(const Vec3& actual, const std::array<double, 3>& expected,
                                     double tolerance) {
    const float got[3] = {actual.x, actual.y, actual.z};
    for (int i = 0; i < 3; ++i) {
        // The comparison is negated so that a NaN coordinate fails: every comparison with NaN is
        // false. A tolerance of 0.0 demands equal values.
        if (!(std::fabs(static_cast<double>(got[i]) - expected[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Widening a float to double loses nothing, so a comparison against the result adds no rounding of
// its own.
std::array<double, 3> Exact(const Vec3& v) {
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

TEST(CornerBoxSet, FillsTheCornerTable) {
    CornerBox box;
    box.Set(V(0, 0, 0), V(2, 4, 6), 1.0f);
    // The index bits choose the bounds: bit 0 set takes x from p1, while bits 1 and 2 set take y
    // and z from p0. Corner 5, binary 101, is therefore (2, 4, 0), corner 6 is p0 and corner 1 is
    // p1.
    const std::array<double, 3> corners[8] = {{0, 4, 6}, {2, 4, 6}, {0, 0, 6}, {2, 0, 6},
                                              {0, 4, 0}, {2, 4, 0}, {0, 0, 0}, {2, 0, 0}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(PointNear(box.m_corners[k], corners[k], 0.0)) << "corner " << k;
    }
    EXPECT_TRUE(PointNear(box.m_p0, {0, 0, 0}, 0.0));
    EXPECT_TRUE(PointNear(box.m_p1, {2, 4, 6}, 0.0));
    EXPECT_TRUE(PointNear(box.m_centre, {1, 2, 3}, 0.0));
    EXPECT_TRUE(PointNear(box.m_halfSize, {1, 2, 3}, 0.0));
    EXPECT_EQ(box.m_length, 1.0f);
}

TEST(CornerBoxSet, KeepsTheTableWhenTheFirstCornerIsAbove) {
    CornerBox box;
    // The points are not sorted: corners 6 and 1 are still p0 and p1, and the half size keeps its
    // sign, (0 - 4) / 2 = -2 in y.
    box.Set(V(0, 4, 0), V(2, 0, 6), 3.0f); // p0 above p1 in y
    EXPECT_TRUE(PointNear(box.m_corners[6], {0, 4, 0}, 0.0));
    EXPECT_TRUE(PointNear(box.m_corners[1], {2, 0, 6}, 0.0));
    EXPECT_TRUE(PointNear(box.m_centre, {1, 2, 3}, 0.0));
    EXPECT_TRUE(PointNear(box.m_halfSize, {1, -2, 3}, 0.0));
}

TEST(CornerBoxRotate, TurnsAboutTheOriginNotTheCentre) {
    CornerBox box;
    box.Set(V(0.5f, -0.5f, -0.5f), V(1.5f, 0.5f, 0.5f), 1.0f); // centred on (1, 0, 0)
    // A quarter turn about z takes (x, y) to (-y, x), so the centre (1, 0, 0) goes to (0, 1, 0)
    // and p0 from (0.5, -0.5) to (0.5, 0.5). A turn about the box's own centre would leave the
    // centre where it was.
    box.RotateZ(90);
    EXPECT_TRUE(PointNear(box.m_centre, {0, 1, 0}, 1e-6));
    EXPECT_TRUE(PointNear(box.m_p0, {0.5, 0.5, -0.5}, 1e-6));
}

TEST(CornerBoxRotate, PrincipalAndAxisFormsAgree) {
    CornerBox start;
    start.Set(V(0.5f, -1, 2), V(3, 1.5f, -2), 2.0f);
    struct Case {
        // A pointer to a member function, so that one loop can run all three principal rotations
        // on its own copies of the start box.
        void (CornerBox::*principal)(float);
        Vec3 axis;
    };
    const Case cases[] = {{&CornerBox::RotateX, V(1, 0, 0)},
                          {&CornerBox::RotateY, V(0, 1, 0)},
                          {&CornerBox::RotateZ, V(0, 0, 1)}};
    for (const Case& c : cases) {
        CornerBox principal = start;
        (principal.*c.principal)(71);
        CornerBox unitAxis = start;
        unitAxis.Rotate(71, c.axis);
        CornerBox longAxis = start;
        // The same axis at twice the length: the angle alone may decide the turn, and the corners
        // must equal those of the unit axis exactly, hence the tolerance 0.0 below.
        longAxis.Rotate(71, 2 * c.axis.x, 2 * c.axis.y, 2 * c.axis.z);
        for (int k = 0; k < 8; ++k) {
            // The two degree constants differ by about 6e-10 per degree.
            EXPECT_TRUE(PointNear(principal.m_corners[k], Exact(unitAxis.m_corners[k]), 2e-6));
            EXPECT_TRUE(PointNear(longAxis.m_corners[k], Exact(unitAxis.m_corners[k]), 0.0));
        }
    }
}

// Each transform as an operation on the box and, independently, on one point, with
// what it does to the half size and the length.
struct TransformCase {
    std::string name;
    std::function<void(CornerBox&)> apply;
    std::function<std::array<double, 3>(const Vec3&)> onPoint;
    float sizeFactor;
};

void PrintTo(const TransformCase& c, std::ostream* os) {
    *os << c.name;
}

// The axis must have unit length, since reference::Rotation does not normalise it. The matrix is
// captured by value because the returned function outlives this call.
std::function<std::array<double, 3>(const Vec3&)> Turned(double deg, double x, double y, double z) {
    const reference::Dense r = reference::Rotation(deg, x, y, z);
    return [r](const Vec3& p) {
        const std::array<double, 3> v = Exact(p);
        std::array<double, 3> out{};
        for (int i = 0; i < 3; ++i) {
            // Row times column vector, using the upper 3x3 part only, as a rotation about the
            // origin has no translation.
            out[i] = r(i, 0) * v[0] + r(i, 1) * v[1] + r(i, 2) * v[2];
        }
        return out;
    };
}

std::function<std::array<double, 3>(const Vec3&)> Moved(double dx, double dy, double dz) {
    return [=](const Vec3& p) {
        const std::array<double, 3> v = Exact(p);
        return std::array<double, 3>{v[0] + dx, v[1] + dy, v[2] + dz};
    };
}

// Scaling is about the origin, so the centre moves too: with a factor of 2 a centre at (1.75,
// 0.25, 0) goes to (3.5, 0.5, 0).
std::function<std::array<double, 3>(const Vec3&)> Scaled(double s) {
    return [s](const Vec3& p) {
        const std::array<double, 3> v = Exact(p);
        return std::array<double, 3>{v[0] * s, v[1] * s, v[2] * s};
    };
}

class CornerBoxTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(CornerBoxTransform, MovesThePointsAndScalesOnlyWhenScaling) {
    CornerBox box;
    box.Set(V(0.5f, -1, 2), V(3, 1.5f, -2), 2.0f);
    // The expected points are computed from this untouched copy, as apply changes the box in
    // place.
    const CornerBox before = box;
    const TransformCase& c = GetParam();
    c.apply(box);

    for (int k = 0; k < 8; ++k) {
        // Floats between 2 and 4 are about 2.4e-7 apart, so 4e-6 leaves room for several roundings
        // but not for a wrong angle or sign.
        EXPECT_TRUE(PointNear(box.m_corners[k], c.onPoint(before.m_corners[k]), 4e-6))
            << "corner " << k;
    }
    EXPECT_TRUE(PointNear(box.m_p0, c.onPoint(before.m_p0), 4e-6));
    EXPECT_TRUE(PointNear(box.m_p1, c.onPoint(before.m_p1), 4e-6));
    EXPECT_TRUE(PointNear(box.m_centre, c.onPoint(before.m_centre), 4e-6));
    // Compared exactly: the factors 1, 2 and -0.5 are powers of two, so the products do not round.
    // For turns and moves the factor is 1, which means the half size must not follow the rotated
    // corners.
    EXPECT_EQ(box.m_halfSize.x, before.m_halfSize.x * c.sizeFactor);
    EXPECT_EQ(box.m_halfSize.y, before.m_halfSize.y * c.sizeFactor);
    EXPECT_EQ(box.m_halfSize.z, before.m_halfSize.z * c.sizeFactor);
    EXPECT_EQ(box.m_length, before.m_length * c.sizeFactor);
}

const TransformCase kTransformCases[] = {
    {"RotateX", [](CornerBox& b) { b.RotateX(40); }, Turned(40, 1, 0, 0), 1.0f},
    {"RotateY", [](CornerBox& b) { b.RotateY(-115); }, Turned(-115, 0, 1, 0), 1.0f},
    {"RotateZ", [](CornerBox& b) { b.RotateZ(200); }, Turned(200, 0, 0, 1), 1.0f},
    {"RotateAboutAxis", [](CornerBox& b) { b.Rotate(65, V(0.36f, 0.48f, 0.8f)); },
     Turned(65, 0.36, 0.48, 0.8), 1.0f},
    {"RotateAboutComponents", [](CornerBox& b) { b.Rotate(-30, 0.6f, 0, -0.8f); },
     Turned(-30, 0.6, 0, -0.8), 1.0f},
    {"TranslateByVector", [](CornerBox& b) { b.Translate(V(1, -2, 0.5f)); }, Moved(1, -2, 0.5),
     1.0f},
    {"TranslateByComponents", [](CornerBox& b) { b.Translate(-3, 0.25f, 4); }, Moved(-3, 0.25, 4),
     1.0f},
    {"ScaleUp", [](CornerBox& b) { b.Scale(2); }, Scaled(2), 2.0f},
    {"ScaleMirrored", [](CornerBox& b) { b.Scale(-0.5f); }, Scaled(-0.5), -0.5f},
};

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(CornerBox, CornerBoxTransform, ::testing::ValuesIn(kTransformCases),
                         [](const auto& testCase) { return testCase.param.name; });

} // namespace
