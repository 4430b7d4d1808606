// Matrix4 against the matrices OpenGL and GLU build themselves: every builder from
// the identity, and every post-multiplying form onto a general matrix, compared with
// the modelview matrix read back after the corresponding GL call.

#include "util/Matrix4.h"

#include "GeometryReference.h"
#include "OffscreenGlContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using reference::FromMatrix;
using reference::MatrixNear;

Vec3 V(float x, float y, float z) {
    Vec3 v;
    v.Set(x, y, z);
    return v;
}

// For elements read from a double matrix. With both overloads present, three integer literals
// would be ambiguous, so calls spell out float literals such as -4.0f.
Vec3 V(double x, double y, double z) {
    return V(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// A matrix with no zeros and a bottom row that is not (0, 0, 0, 1), so that every
// column combination of a post-multiplication shows.
Matrix4 Start() {
    Matrix4 s;
    // Listed column by column, the layout glLoadMatrixf expects, so the same array can be loaded
    // into OpenGL without transposing.
    const float elements[16] = {1.5f,  -0.5f, 2.0f, 0.25f, 0.75f, 3.0f,  -1.0f, -0.5f,
                                -2.0f, 1.25f, 0.5f, 1.0f,  4.0f,  -3.0f, 2.5f,  2.0f};
    std::memcpy(s.m, elements, sizeof s.m);
    return s;
}

// An orthonormal frame given by a turn about y, then about x: direction, up and side
// are the images of z, y and x under Ry(yaw) * Rx(pitch).
struct Frame {
    double yaw;
    double pitch;
    Vec3 position;

    Vec3 Axis(int column) const {
        // Works in double and rounds to float only in V, so the axes are as close to orthonormal
        // as Vec3 allows. The product order matches the glRotated calls in GlPlace.
        const reference::Dense r = reference::Product(reference::Rotation(yaw, 0, 1, 0),
                                                      reference::Rotation(pitch, 1, 0, 0));
        return V(r(0, column), r(1, column), r(2, column));
    }
    Vec3 Side() const { return Axis(0); }
    Vec3 Up() const { return Axis(1); }
    Vec3 Direction() const { return Axis(2); }
};

// Both angles are non-zero, so the up vector is tilted away from y and no axis lies along a world
// axis.
const Frame kFrame{40.0, -25.0, V(1.0f, -2.0f, 4.0f)};

void GlLookAlong(const Frame& f) {
    const Vec3 p = f.position;
    const Vec3 a = f.Direction();
    const Vec3 b = f.Up();
    using reference::Wide;
    // gluLookAt takes a point to look at, not a direction, so the target is the eye plus the
    // direction. The addition is done in double to avoid another rounding to float.
    gluLookAt(Wide(p.x), Wide(p.y), Wide(p.z), Wide(p.x) + Wide(a.x), Wide(p.y) + Wide(a.y),
              Wide(p.z) + Wide(a.z), Wide(b.x), Wide(b.y), Wide(b.z));
}

void GlPlace(const Frame& f) {
    // Each GL call multiplies onto the right of the current matrix, so this builds T * Ry * Rx:
    // the frame's axes moved to its position. Rotating before translating would turn the position
    // as well.
    glTranslatef(f.position.x, f.position.y, f.position.z);
    glRotated(f.yaw, 0, 1, 0);
    glRotated(f.pitch, 1, 0, 0);
}

// One operation in its Matrix4 and OpenGL forms. The set member may be empty, and such cases must
// not reach GlBuilderAgreement, which calls it unconditionally.
struct GlCase {
    std::string name;
    std::function<void(Matrix4&)> set;  // the overwriting builder, if there is one
    std::function<void(Matrix4&)> post; // the post-multiplying form
    std::function<void()> gl;           // what OpenGL does to its current matrix
};

void PrintTo(const GlCase& c, std::ostream* os) {
    *os << c.name;
}

class GlAgreement : public ::testing::TestWithParam<GlCase> {
protected:
    // Every case loads the whole modelview matrix it starts from, so one context
    // serves the suite.
    static void SetUpTestSuite() { s_context = std::make_unique<OffscreenGlContext>(8, 8); }
    // Releases the context when a suite ends. The two derived suites share the pointer but run one
    // after the other, so each has its own context.
    static void TearDownTestSuite() { s_context.reset(); }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no GL call is made without
        // a context. The matrix mode set next directs the loads and multiplications of every case
        // to the matrix that Modelview reads.
        ASSERT_NE(s_context, nullptr);
        glMatrixMode(GL_MODELVIEW);
    }

    static Matrix4 Modelview() {
        Matrix4 m;
        // OpenGL returns the matrix column by column, the layout of Matrix4::m, so it can write
        // straight into the array.
        glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
        return m;
    }

private:
    static inline std::unique_ptr<OffscreenGlContext> s_context;
};

class GlBuilderAgreement : public GlAgreement {};

TEST_P(GlBuilderAgreement, MatchesOpenGLFromTheIdentity) {
    // The GL functions multiply onto the current matrix, so only from the identity is the result
    // the bare operation that an overwriting builder must equal.
    glLoadIdentity();
    GetParam().gl();
    Matrix4 ours = reference::NaNMatrix();
    GetParam().set(ours);
    EXPECT_TRUE(MatrixNear(ours, FromMatrix(Modelview()), 2e-6));
}

class GlPostMultiplyAgreement : public GlAgreement {};

TEST_P(GlPostMultiplyAgreement, MatchesOpenGLOntoAGeneralMatrix) {
    const Matrix4 start = Start();
    // Both sides begin with the same elements, so any difference comes from the operation or from
    // its multiplication order.
    glLoadMatrixf(start.m);
    GetParam().gl();
    Matrix4 ours = start;
    GetParam().post(ours);
    EXPECT_TRUE(MatrixNear(ours, FromMatrix(Modelview()), 2e-6));
}

// The axis must have unit length: glRotatef normalises its axis and Matrix4 does not, so any other
// length would make the two disagree. The lambdas capture by value because they outlive this call.
GlCase RotationCase(const std::string& name, float deg, float x, float y, float z) {
    return {name, [=](Matrix4& m) { m.SetRotation(deg, V(x, y, z)); },
            [=](Matrix4& m) { m.Rotate(deg, V(x, y, z)); }, [=] { glRotatef(deg, x, y, z); }};
}

// The nine numbers are eye, centre and up, as gluLookAt takes them. Capturing by value copies the
// whole array, which is necessary because the braced list at the call is gone once the table entry
// is built.
GlCase LookAtCase(const std::string& name, const double (&a)[9]) {
    return {name,
            [=](Matrix4& m) { m.SetLookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); },
            [=](Matrix4& m) { m.LookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); },
            [=] { gluLookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); }};
}

// Gives the diagonal axis unit length: 3 * (1 / sqrt(3))^2 = 1. It has to stay above kGlCases,
// which reads it during initialisation.
const float kInvSqrt3 = static_cast<float>(1.0 / std::sqrt(3.0));

// The 735-degree case equals 15 degrees after two full turns. LookAtStraightDown uses -z as up
// because y would be parallel to the view line, and LookAtLongUp shows that an up vector of length
// 5 is accepted. In the squaring case the GL side multiplies by Start(), which is the matrix the
// test has just loaded.
const GlCase kGlCases[] = {
    {"RotationX", [](Matrix4& m) { m.SetRotationX(37); }, [](Matrix4& m) { m.RotateX(37); },
     [] { glRotatef(37, 1, 0, 0); }},
    {"RotationY", [](Matrix4& m) { m.SetRotationY(-122); }, [](Matrix4& m) { m.RotateY(-122); },
     [] { glRotatef(-122, 0, 1, 0); }},
    {"RotationZ", [](Matrix4& m) { m.SetRotationZ(290); }, [](Matrix4& m) { m.RotateZ(290); },
     [] { glRotatef(290, 0, 0, 1); }},
    RotationCase("RotationInXyPlane", 50, 0.6f, 0.8f, 0),
    RotationCase("RotationInYzPlane", 735, 0, 0.6f, -0.8f),
    RotationCase("RotationInXzPlane", -160, -0.8f, 0, 0.6f),
    RotationCase("RotationOffAllAxes", -20, -0.48f, 0.6f, 0.64f),
    RotationCase("RotationLargeAngle", 135, 0.36f, 0.48f, 0.8f),
    RotationCase("RotationDiagonal", 10, kInvSqrt3, -kInvSqrt3, kInvSqrt3),
    {"RotationByComponents", [](Matrix4& m) { m.SetRotation(75, 0.36f, -0.48f, 0.8f); },
     [](Matrix4& m) { m.Rotate(75, 0.36f, -0.48f, 0.8f); },
     [] { glRotatef(75, 0.36f, -0.48f, 0.8f); }},
    {"Translation", [](Matrix4& m) { m.SetTranslation(1.5f, -2, 3); },
     [](Matrix4& m) { m.Translate(1.5f, -2, 3); }, [] { glTranslatef(1.5f, -2, 3); }},
    {"TranslationByVector", [](Matrix4& m) { m.SetTranslation(-4, 0.5f, 7); },
     [](Matrix4& m) { m.Translate(V(-4.0f, 0.5f, 7.0f)); }, [] { glTranslatef(-4, 0.5f, 7); }},
    {"Scale", [](Matrix4& m) { m.SetScale(2, -0.5f, 3); }, [](Matrix4& m) { m.Scale(2, -0.5f, 3); },
     [] { glScalef(2, -0.5f, 3); }},
    LookAtCase("LookAtOrigin", {3, 4, 5, 0, 1, 0, 0, 1, 0}),
    LookAtCase("LookAtSlantedUp", {-2, 0.5, 1, 4, -3, 2, 0.3, -1, 2}),
    LookAtCase("LookAtStraightDown", {0, 10, 0, 0, 0, 0, 0, 0, -1}),
    LookAtCase("LookAtLongUp", {1, 2, 3, 1, 2, -10, 0, 5, 0}),
    {"CameraFrame",
     [](Matrix4& m) { m.SetCameraFrame(kFrame.position, kFrame.Direction(), kFrame.Up()); },
     [](Matrix4& m) { m.CameraFrame(kFrame.position, kFrame.Direction(), kFrame.Up()); },
     [] { GlLookAlong(kFrame); }},
    {"CameraFrameWithSide",
     [](Matrix4& m) {
         m.SetCameraFrame(kFrame.position, kFrame.Direction(), kFrame.Up(), kFrame.Side());
     },
     [](Matrix4& m) {
         m.CameraFrame(kFrame.position, kFrame.Direction(), kFrame.Up(), kFrame.Side());
     },
     [] { GlLookAlong(kFrame); }},
    {"ObjectFrame",
     [](Matrix4& m) { m.SetObjectFrame(kFrame.position, kFrame.Direction(), kFrame.Up()); },
     [](Matrix4& m) { m.ObjectFrame(kFrame.position, kFrame.Direction(), kFrame.Up()); },
     [] { GlPlace(kFrame); }},
    {"ObjectFrameWithSide",
     [](Matrix4& m) {
         m.SetObjectFrame(kFrame.position, kFrame.Direction(), kFrame.Up(), kFrame.Side());
     },
     [](Matrix4& m) {
         m.ObjectFrame(kFrame.position, kFrame.Direction(), kFrame.Up(), kFrame.Side());
     },
     [] { GlPlace(kFrame); }},
    {"PostMultiply", nullptr,
     [](Matrix4& m) {
         Matrix4 b;
         b.SetRotation(-33, 0.6f, 0, 0.8f);
         b.Translate(2, 1, -1);
         m.PostMultiply(b);
     },
     [] {
         // Builds the right-hand factor with OpenGL alone, so it does not depend on the Matrix4
         // builders. The push saves the start matrix, and b must be read before the pop restores
         // it for the final multiplication.
         glPushMatrix();
         glLoadIdentity();
         glRotatef(-33, 0.6f, 0, 0.8f);
         glTranslatef(2, 1, -1);
         GLfloat b[16];
         glGetFloatv(GL_MODELVIEW_MATRIX, b);
         glPopMatrix();
         glMultMatrixf(b);
     }},
    {"PostMultiplyBySelfSquares", nullptr, [](Matrix4& m) { m.PostMultiply(m); },
     [] { glMultMatrixf(Start().m); }},
};

std::vector<GlCase> WithBuilders() {
    std::vector<GlCase> cases;
    for (const GlCase& c : kGlCases) {
        // An empty std::function tests false. This drops the two PostMultiply cases, which have no
        // overwriting builder and would throw when called.
        if (c.set) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Matrix4, GlBuilderAgreement, ::testing::ValuesIn(WithBuilders()),
                         [](const auto& testCase) { return testCase.param.name; });
// Takes the unfiltered table, since each case has a post-multiplying form.
INSTANTIATE_TEST_SUITE_P(Matrix4, GlPostMultiplyAgreement, ::testing::ValuesIn(kGlCases),
                         [](const auto& testCase) { return testCase.param.name; });

} // namespace
