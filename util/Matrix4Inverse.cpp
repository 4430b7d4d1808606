// Minors, determinant and inverse of Matrix4.
//
// The inverse is the adjugate divided by the determinant: element (row i, column j)
// of the result is the signed 3x3 minor of the original that leaves out column i
// and row j. The 4x4 determinant is a cofactor expansion along column 0.

#include "util/Matrix4.h"

#include "util/Matrix4Arithmetic.h"

#include <cmath>

using matrix4_detail::Narrow;
using matrix4_detail::Wide;

namespace {

// Below this absolute determinant a matrix is treated as singular.
constexpr double kSingularDeterminant = 0.0005;

// Determinant of nine values laid out column by column like Minor's output.
double Det3(const float (&b)[9]) {
    const double b0 = Wide(b[0]), b1 = Wide(b[1]), b2 = Wide(b[2]);
    const double b3 = Wide(b[3]), b4 = Wide(b[4]), b5 = Wide(b[5]);
    const double b6 = Wide(b[6]), b7 = Wide(b[7]), b8 = Wide(b[8]);
    return b0 * (b4 * b8 - b5 * b7) - b1 * (b3 * b8 - b5 * b6) + b2 * (b3 * b7 - b4 * b6);
}

double CofactorSign(int i, int j) {
    return ((i + j) % 2 == 0) ? 1.0 : -1.0;
}

} // namespace

void Matrix4::Minor(float (&out)[9], int column, int row) const {
    // Walking the output and stepping over the left-out column and row keeps every
    // index in range whatever column and row are.
    for (int outColumn = 0; outColumn < 3; ++outColumn) {
        const int c = outColumn < column ? outColumn : outColumn + 1;
        for (int outRow = 0; outRow < 3; ++outRow) {
            const int r = outRow < row ? outRow : outRow + 1;
            out[3 * outColumn + outRow] = m[4 * c + r];
        }
    }
}

float Matrix4::Determinant() const {
    float determinant = 0.0f; // accumulated in single precision on purpose
    float minor[9];
    for (int r = 0; r < 4; ++r) {
        Minor(minor, 0, r);
        determinant = Narrow(Wide(determinant) + CofactorSign(r, 0) * Wide(m[r]) * Det3(minor));
    }
    return determinant;
}

bool Matrix4::Invert() {
    const float determinant = Determinant();
    // A non-finite determinant (NaN or overflowing elements) has no usable inverse
    // either, so it fails the same way instead of filling the matrix with NaNs.
    if (!std::isfinite(determinant) || std::fabs(Wide(determinant)) < kSingularDeterminant) {
        return false;
    }
    Matrix4 inverse;
    float minor[9];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            Minor(minor, i, j);
            inverse.m[4 * j + i] = Narrow(CofactorSign(i, j) * Det3(minor) / Wide(determinant));
        }
    }
    *this = inverse;
    return true;
}
