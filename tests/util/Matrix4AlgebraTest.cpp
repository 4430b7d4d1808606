// Products, point transforms, minors, determinant and inverse of Matrix4.

#include "util/Matrix4.h"

#include "GeometryReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace {

using reference::Dense;
using reference::FromMatrix;
using reference::MatrixNear;
using reference::Product;

// Goes through Set so that a test can write a vector as a single expression inside a call.
Vec3 V(float x, float y, float z) {
    Vec3 v;
    v.Set(x, y, z);
    return v;
}

// A matrix with no zeros and a bottom row that is not (0, 0, 0, 1).
Matrix4 General() {
    Matrix4 g;
    // The values are listed column by column: element k sits in row k % 4 and column k / 4. The
    // bottom row is therefore elements 3, 7, 11 and 15, which are 0.25, -0.5, 1 and 2.
    const float elements[16] = {1.5f,  -0.5f, 2.0f, 0.25f, 0.75f, 3.0f,  -1.0f, -0.5f,
                                -2.0f, 1.25f, 0.5f, 1.0f,  4.0f,  -3.0f, 2.5f,  2.0f};
    std::memcpy(g.m, elements, sizeof g.m);
    return g;
}

TEST(Matrix4Product, MultipliesInOpenGLOrder) {
    Matrix4 translate;
    translate.SetTranslation(1, 0, 0);
    Matrix4 scale;
    scale.SetScale(2, 2, 2);
    // T * S scales first, then translates.
    const Vec3 scaledThenMoved = translate.Multiply(scale).TransformPoint(V(1, 0, 0));
    // Moving first takes (1, 0, 0) to (2, 0, 0), and the scale doubles that to 4. The order above
    // goes from 1 to 2 and then to 3. The two results differ, so swapped operands cannot pass.
    const Vec3 movedThenScaled = scale.Multiply(translate).TransformPoint(V(1, 0, 0));
    EXPECT_FLOAT_EQ(scaledThenMoved.x, 3.0f);
    EXPECT_FLOAT_EQ(movedThenScaled.x, 4.0f);

    Matrix4 b;
    // The axis has unit length (0.1296 + 0.2304 + 0.64 = 1), which SetRotation needs off the
    // principal axes because it does not normalise. Adding a translation gives b a last column
    // that takes part in the product as well.
    b.SetRotation(70, 0.36f, 0.48f, 0.8f);
    b.Translate(1, -2, 0.5f);
    EXPECT_TRUE(
        MatrixNear(General().Multiply(b), Product(FromMatrix(General()), FromMatrix(b)), 1e-6));
}

TEST(Matrix4Product, PostMultiplyReturnsItselfAndMaySquare) {
    Matrix4 a = General();
    // Argument and target are the same object here, so elements written too early would be read
    // back as inputs. The expected square is built from fresh General() matrices because a has
    // been overwritten by then.
    Matrix4& result = a.PostMultiply(a);
    EXPECT_EQ(&result, &a);
    EXPECT_TRUE(MatrixNear(a, Product(FromMatrix(General()), FromMatrix(General())), 1e-6));
}

TEST(Matrix4Transform, PointIgnoresTheBottomRowAndTransform4UsesIt) {
    const Matrix4 g = General();
    const Dense d = FromMatrix(g);
    const double p[4] = {1.0, -2.0, 0.5, 1.0};
    const Vec3 point = g.TransformPoint(V(1, -2, 0.5f));
    const float got[3] = {point.x, point.y, point.z};
    for (int r = 0; r < 3; ++r) {
        // The point counts as having w = 1, and nothing is divided by the resulting w. Row 0 gives
        // 1.5 - 1.5 - 1 + 4 = 3. The bottom row would give w = 3.75, so a division would turn that
        // 3 into 0.8 and fail.
        const double expected = d(r, 0) * p[0] + d(r, 1) * p[1] + d(r, 2) * p[2] + d(r, 3);
        EXPECT_NEAR(got[r], expected, 1e-6) << "row " << r;
    }

    Vec4 v;
    // With w = -3 the last column is weighted by -3 instead of 1. Row 0 becomes 1.5 - 1.5 - 1 - 12
    // = -13, and the bottom row gives w = 0.25 + 1 + 0.5 - 6 = -4.25.
    v.Set(1, -2, 0.5f, -3);
    const double in[4] = {1, -2, 0.5, -3};
    const Vec4 out = g.Transform4(v);
    const float out4[4] = {out.x, out.y, out.z, out.w};
    for (int r = 0; r < 4; ++r) {
        double expected = 0.0;
        for (int c = 0; c < 4; ++c) {
            expected += d(r, c) * in[c];
        }
        EXPECT_NEAR(out4[r], expected, 1e-6) << "row " << r;
    }
}

TEST(Matrix4Minor, LeavesOutOneColumnAndOneRow) {
    Matrix4 counting;
    for (int k = 0; k < 16; ++k) {
        // Each element holds its own index, so the output of Minor shows directly which elements
        // were kept and in what order.
        counting.m[k] = static_cast<float>(k);
    }
    struct Case {
        int column;
        int row;
        float expected[9];
    };
    // Case (1, 2) drops column 1, elements 4 to 7, and row 2, elements 2, 6, 10 and 14. What
    // remains is 0, 1, 3, 8, 9, 11, 12, 13, 15, still column by column. The unequal pairs (1, 2)
    // and (2, 0) would expose swapped column and row arguments.
    const Case cases[] = {
        {0, 0, {5, 6, 7, 9, 10, 11, 13, 14, 15}},
        {1, 2, {0, 1, 3, 8, 9, 11, 12, 13, 15}},
        {3, 3, {0, 1, 2, 4, 5, 6, 8, 9, 10}},
        {2, 0, {1, 2, 3, 5, 6, 7, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        float out[9];
        counting.Minor(out, c.column, c.row);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(out[i], c.expected[i]) << "column " << c.column << " row " << c.row;
        }
    }
}

// The matrix is stored as a function, so Matrix4 code runs inside the test body and not while the
// table is being initialised.
struct DeterminantCase {
    std::string name;
    std::function<Matrix4()> make;
    double expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const DeterminantCase& c, std::ostream* os) {
    *os << c.name;
}

class Matrix4Determinant : public ::testing::TestWithParam<DeterminantCase> {};

TEST_P(Matrix4Determinant, MatchesTheKnownValue) {
    const double expected = GetParam().expected;
    // The tolerance is relative above magnitude 1 and absolute below it: 2.8e-4 for -28, but 1e-5
    // for a determinant of 1.
    EXPECT_NEAR(GetParam().make().Determinant(), expected,
                1e-5 * std::fmax(1.0, std::fabs(expected)));
}

// Takes the rows as they are written on paper, so the tables need not be transposed by hand. The
// reference to an array lets a braced list be passed directly.
Matrix4 FromRows(const double (&rows)[4][4]) {
    Dense d;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            d(r, c) = rows[r][c];
        }
    }
    return reference::ToMatrix(d);
}

const DeterminantCase kDeterminantCases[] = {
    {"Scale",
     [] {
         Matrix4 m;
         m.SetScale(2, 3, 4);
         return m;
     },
     24.0},
    {"Rotation",
     [] {
         Matrix4 m;
         m.SetRotation(40, 0.36f, 0.48f, 0.8f);
         return m;
     },
     1.0},
    {"Translation",
     [] {
         Matrix4 m;
         m.SetTranslation(5, -6, 7);
         return m;
     },
     1.0},
    {"RowSwap",
     [] {
         // Swapping two rows of the identity flips the sign, which catches an implementation that
         // loses the sign of a cofactor.
         return FromRows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
     },
     -1.0},
    {"Integers",
     [] {
         // Expanding along the first row gives 2 * -16 + 1 * -29 - 3 * -11 = -28.
         return FromRows({{2, 0, 1, 3}, {1, -1, 0, 2}, {0, 3, 1, 1}, {4, 1, -2, 0}});
     },
     -28.0},
    {"ScaledAndMoved",
     [] {
         Matrix4 m;
         m.SetScale(2, 2, 2);
         // A translation has determinant 1, so the product keeps the scale's 2 * 2 * 2 = 8.
         m.Translate(3, 1, -4);
         return m;
     },
     8.0},
};

INSTANTIATE_TEST_SUITE_P(Matrix4, Matrix4Determinant, ::testing::ValuesIn(kDeterminantCases),
                         [](const auto& testCase) { return testCase.param.name; });

// Serves both the invertible and the singular table; which outcome is expected depends on the
// suite that uses the case.
struct InvertCase {
    std::string name;
    std::function<Matrix4()> make;
};

void PrintTo(const InvertCase& c, std::ostream* os) {
    *os << c.name;
}

class Matrix4Invertible : public ::testing::TestWithParam<InvertCase> {};

TEST_P(Matrix4Invertible, ComposesToTheIdentityBothWays) {
    const Matrix4 original = GetParam().make();
    Matrix4 inverse = original;
    ASSERT_TRUE(inverse.Invert());
    // The products come from the reference code, not from Matrix4::Multiply, so an error there
    // cannot hide one in Invert. Both orders are checked.
    EXPECT_TRUE(MatrixNear(reference::ToMatrix(Product(FromMatrix(original), FromMatrix(inverse))),
                           reference::Identity(), 1e-5));
    EXPECT_TRUE(MatrixNear(reference::ToMatrix(Product(FromMatrix(inverse), FromMatrix(original))),
                           reference::Identity(), 1e-5));
}

// The last entry, General, has a bottom row other than (0, 0, 0, 1), so an inverse that assumes an
// affine matrix would fail on it.
const InvertCase kInvertible[] = {
    {"RotationX",
     [] {
         Matrix4 m;
         m.SetRotationX(33);
         return m;
     }},
    {"RotationY",
     [] {
         Matrix4 m;
         m.SetRotationY(-140);
         return m;
     }},
    {"RotationZ",
     [] {
         Matrix4 m;
         m.SetRotationZ(271);
         return m;
     }},
    {"RotationAboutUnitAxis",
     [] {
         Matrix4 m;
         m.SetRotation(75, 0.36f, 0.48f, 0.8f);
         return m;
     }},
    {"Translation",
     [] {
         Matrix4 m;
         m.SetTranslation(1, 2, 3);
         return m;
     }},
    {"FarTranslation",
     [] {
         Matrix4 m;
         m.SetTranslation(-40, 7, 0.25f);
         return m;
     }},
    {"ThinScale",
     [] {
         Matrix4 m;
         m.SetScale(0.01f, 1, 1);
         return m;
     }},
    {"MirroringScale",
     [] {
         Matrix4 m;
         // The determinant is 2 * -3 * 0.5 = -3. A threshold applied to the signed value instead
         // of its magnitude would reject this matrix.
         m.SetScale(2, -3, 0.5f);
         return m;
     }},
    {"ScaleJustAboveThreshold",
     [] {
         Matrix4 m;
         // Together with the 0.0004 case in kSingular this brackets the determinant below which
         // Invert refuses: 0.0006 must still succeed.
         m.SetScale(0.0006f, 1, 1);
         return m;
     }},
    {"Composite",
     [] {
         Matrix4 m;
         m.SetTranslation(3, -1, 2);
         m.Rotate(50, 0.6f, 0.8f, 0).Scale(1.5f, 0.5f, 2);
         return m;
     }},
    {"LookAt",
     [] {
         Matrix4 m;
         m.SetLookAt(3, 4, 5, 0, 1, 0, 0, 1, 0);
         return m;
     }},
    {"General", [] { return General(); }},
};

INSTANTIATE_TEST_SUITE_P(Matrix4, Matrix4Invertible, ::testing::ValuesIn(kInvertible),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(Matrix4Invert, GivesTheKnownInverses) {
    Matrix4 translation;
    translation.SetTranslation(1, 2, 3);
    ASSERT_TRUE(translation.Invert());
    EXPECT_TRUE(MatrixNear(translation, reference::Translation(-1, -2, -3), 1e-6));

    Matrix4 scale;
    scale.SetScale(0.01f, 1, 1);
    ASSERT_TRUE(scale.Invert());
    EXPECT_TRUE(MatrixNear(scale, reference::Scaling(100, 1, 1), 1e-6));

    for (void (Matrix4::*principal)(float) :
         {&Matrix4::SetRotationX, &Matrix4::SetRotationY, &Matrix4::SetRotationZ}) {
        Matrix4 rotation;
        (rotation.*principal)(37);
        // The inverse of a rotation is its transpose. It has to be taken before Invert overwrites
        // the matrix.
        const Dense transposed = reference::Transpose(FromMatrix(rotation));
        ASSERT_TRUE(rotation.Invert());
        EXPECT_TRUE(MatrixNear(rotation, transposed, 1e-6));
    }
}

class Matrix4Singular : public ::testing::TestWithParam<InvertCase> {};

TEST_P(Matrix4Singular, FailsAndLeavesTheMatrix) {
    Matrix4 matrix = GetParam().make();
    const Matrix4 before = matrix;
    EXPECT_FALSE(matrix.Invert());
    // A bitwise comparison is needed because a NaN does not compare equal to itself, so the
    // NaNElement case could not pass an elementwise ==.
    EXPECT_TRUE(reference::SameBits(before, matrix));
}

const InvertCase kSingular[] = {
    {"ScaleBelowThreshold",
     [] {
         Matrix4 m;
         m.SetScale(0.0004f, 1, 1);
         return m;
     }},
    // The threshold is absolute: this uniform scaling has determinant 0.000125.
    {"SmallUniformScale",
     [] {
         Matrix4 m;
         m.SetScale(0.05f, 0.05f, 0.05f);
         return m;
     }},
    {"Zero", [] { return Matrix4{}; }},
    {"RepeatedColumn",
     [] {
         // The first two columns are equal, so the determinant is zero although no row or column
         // is.
         return FromRows({{10, 10, 1, 0}, {20, 20, 2, 0}, {-30, -30, 5, 0}, {0, 0, 0, 1}});
     }},
    {"NaNElement",
     [] {
         Matrix4 m;
         m.SetTranslation(1, 2, 3);
         // The NaN spreads into the determinant. Comparisons such as |det| < threshold are false
         // for NaN, so a check written only that way would let this matrix through.
         m.m[5] = std::numeric_limits<float>::quiet_NaN();
         return m;
     }},
    {"OverflowingDeterminant",
     [] {
         Matrix4 m;
         // Each factor fits in a float, but their product 1e60 is far above the largest float,
         // about 3.4e38. Invert has to refuse it and keep the elements.
         m.SetScale(1e20f, 1e20f, 1e20f);
         return m;
     }},
};

INSTANTIATE_TEST_SUITE_P(Matrix4, Matrix4Singular, ::testing::ValuesIn(kSingular),
                         [](const auto& testCase) { return testCase.param.name; });

} // namespace
