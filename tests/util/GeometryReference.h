/*
 * Computes expected matrices in double by the plain formulas and compares the float matrices under
 * test with them. Dense is indexed by row and column and treats points as column vectors;
 * FromMatrix and ToMatrix are the crossing points to the column-by-column array of Matrix4. The
 * builders and Product give an expected Dense, which MatrixNear checks against an actual Matrix4
 * within a tolerance. The checks return assertion results that name the first element at fault.
 */
#pragma once

// Textbook 4x4 maths in double precision, written with (row, column) indices, as
// an independent reference for Matrix4 and CornerBox.

#include "util/Matrix4.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>

namespace reference {

// Bit-for-bit equality of two matrices (NaNs and signed zeros included).
inline bool SameBits(const Matrix4& a, const Matrix4& b) {
    for (int k = 0; k < 16; ++k) {
        if (std::bit_cast<std::uint32_t>(a.m[k]) != std::bit_cast<std::uint32_t>(b.m[k])) {
            return false;
        }
    }
    return true;
}

inline double Wide(float v) {
    return static_cast<double>(v);
}

// The braces zero all sixteen elements. Identity sets just the diagonal and Product adds onto its
// result, so both depend on that.
struct Dense {
    std::array<std::array<double, 4>, 4> rc{}; // rc[row][column]

    double& operator()(int row, int column) { return rc[row][column]; }
    double operator()(int row, int column) const { return rc[row][column]; }
};

inline Dense Identity() {
    Dense d;
    for (int i = 0; i < 4; ++i) {
        d(i, i) = 1.0;
    }
    return d;
}

// OpenGL stores column by column.
inline Dense FromMatrix(const Matrix4& matrix) {
    Dense d;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Row 0 of column 3, the x translation, is at m[12], and row 1 of column 0 is at m[1].
            d(row, column) = static_cast<double>(matrix.m[4 * column + row]);
        }
    }
    return d;
}

inline Matrix4 ToMatrix(const Dense& d) {
    Matrix4 matrix;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Rounds to the nearest float, so a Dense taken through ToMatrix and back may differ
            // slightly from the original.
            matrix.m[4 * column + row] = static_cast<float>(d(row, column));
        }
    }
    return matrix;
}

// With column vectors the right factor acts first: Product(Translation(1, 0, 0), Rotation(90, 0,
// 0, 1)) turns a point and then moves it.
inline Dense Product(const Dense& a, const Dense& b) {
    Dense p;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            for (int k = 0; k < 4; ++k) {
                p(row, column) += a(row, k) * b(k, column);
            }
        }
    }
    return p;
}

inline Dense Transpose(const Dense& a) {
    Dense t;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            t(column, row) = a(row, column);
        }
    }
    return t;
}

// Right-handed rotation by deg degrees about the unit axis (x, y, z) (Rodrigues).
inline Dense Rotation(double deg, double x, double y, double z) {
    const double rad = deg * std::numbers::pi / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const double axis[3] = {x, y, z};
    // Multiplying this matrix by a vector gives the cross product of the axis with that vector;
    // its signs make the rotation right-handed.
    const double cross[3][3] = {{0.0, -z, y}, {z, 0.0, -x}, {-y, x, 0.0}};
    Dense r = Identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The axis is not normalised here, and any other length would distort the result. For
            // 90 degrees about z, c is 0 and s is 1, so r(1, 0) = 1, r(0, 1) = -1 and r(2, 2) = 1:
            // the x axis turns onto y. Row and column 3 stay those of the identity.
            r(i, j) = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * axis[i] * axis[j];
        }
    }
    return r;
}

inline Dense Translation(double x, double y, double z) {
    Dense t = Identity();
    t(0, 3) = x;
    t(1, 3) = y;
    t(2, 3) = z;
    return t;
}

inline Dense Scaling(double x, double y, double z) {
    Dense s = Identity();
    s(0, 0) = x;
    s(1, 1) = y;
    s(2, 2) = z;
    return s;
}

// A matrix whose sixteen elements are all NaN, to show that a builder writes them all.
inline Matrix4 NaNMatrix() {
    Matrix4 matrix;
    for (float& element : matrix.m) {
        // An element that a builder leaves out stays NaN, and MatrixNear and AllFinite both reject
        // it.
        element = std::numeric_limits<float>::quiet_NaN();
    }
    return matrix;
}

// Element-wise comparison; tolerance is absolute, scaled up for elements above 1.
inline ::testing::AssertionResult MatrixNear(const Matrix4& actual, const Dense& expected,
                                             double tolerance) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const double a = static_cast<double>(actual.m[4 * column + row]);
            const double e = expected(row, column);
            // With a tolerance of 1e-6 an expected 50 may be off by 5e-5, while an expected 0.01
            // or 0 may still be off by 1e-6.
            const double allowed = tolerance * std::fmax(1.0, std::fabs(e));
            // Written as a negated <= so that a NaN on either side counts as a mismatch; a plain >
            // would let it through.
            if (!(std::fabs(a - e) <= allowed)) {
                return ::testing::AssertionFailure()
                       << "element m[" << 4 * column + row << "] (row " << row << ", column "
                       << column << ") is " << a << ", expected " << e << " within " << allowed;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult AllFinite(const Matrix4& matrix) {
    for (int k = 0; k < 16; ++k) {
        if (!std::isfinite(matrix.m[k])) {
            return ::testing::AssertionFailure() << "m[" << k << "] = " << matrix.m[k];
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace reference
