// A volume in memory, reached through its strides: every layout of the same [i, j, k]
// values gives the same slices, a non-finite value is refused with its index, and an
// affine becomes spacing and LPS directions as a NIfTI sform does.

#include "import/ArrayVolumeSource.h"
#include "renderer/VolumeLoadError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Three different extents, so that code mixing up two axes gives wrong slices instead of passing
// by symmetry.
constexpr std::int64_t kNx = 5;
constexpr std::int64_t kNy = 4;
constexpr std::int64_t kNz = 3;

// Each element gets its own value, since 10 j + k stays below 100 and k below 10: from -37 at [0,
// 0, 0] to 395 at [4, 3, 2]. They are whole numbers that a float holds exactly, so the tests can
// compare for equality.
float Value(std::int64_t i, std::int64_t j, std::int64_t k) {
    return static_cast<float>(100 * i + 10 * j + k) - 37.0f;
}

struct Layout {
    const char* name;
    // Where element [i, j, k] sits in a buffer of `size` elements, and the strides in
    // elements along each axis from [0, 0, 0].
    std::int64_t size;
    // Not 0 when strides are negative: reversed, [0, 0, 0] sits at 59 and [4, 3, 2] at 59 - 4 - 15
    // - 40 = 0.
    std::int64_t origin;
    std::array<std::int64_t, 3> strides;
};

// The last layout has strides 3, 30 and 120 in 360 elements, so it leaves gaps along x and between
// rows.
const Layout kLayouts[] = {
    {"x fastest", kNx* kNy* kNz, 0, {1, kNx, kNx* kNy}},
    {"z fastest", kNx* kNy* kNz, 0, {kNy * kNz, kNz, 1}},
    {"every axis reversed", kNx* kNy* kNz, kNx* kNy* kNz - 1, {-1, -kNx, -kNx* kNy}},
    {"gaps between elements", 3 * kNx * 2 * kNy* kNz, 0, {3, 3 * kNx * 2, 3 * kNx * 2 * kNy}},
};

TEST(ArrayVolumeSourceTest, EveryLayoutGivesTheSameSlicesXFastest) {
    for (const Layout& layout : kLayouts) {
        // No `Value` equals -1, so reading a gap instead of an element fails the comparison.
        std::vector<double> buffer(static_cast<std::size_t>(layout.size), -1.0);
        for (std::int64_t k = 0; k < kNz; ++k) {
            for (std::int64_t j = 0; j < kNy; ++j) {
                for (std::int64_t i = 0; i < kNx; ++i) {
                    buffer[static_cast<std::size_t>(layout.origin + i * layout.strides[0] +
                                                    j * layout.strides[1] +
                                                    k * layout.strides[2])] = Value(i, j, k);
                }
            }
        }
        ArrayLayout array;
        // The pointer goes to element [0, 0, 0], not to the lowest address, so negative strides
        // walk back from it inside the buffer.
        array.data = reinterpret_cast<const std::byte*>(buffer.data() + layout.origin);
        array.element = ArrayElement::Float64;
        array.extent = {kNx, kNy, kNz};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The size is made signed before multiplying, because an unsigned one would turn the
            // negative strides into huge positive numbers.
            array.byteStrides[axis] = layout.strides[axis] * std::int64_t{sizeof(double)};
        }
        ArrayVolumeSource source("array", array,
                                 ArrayShape("array", array.extent, std::nullopt, std::nullopt));
        std::vector<float> slice(static_cast<std::size_t>(kNx * kNy));
        for (std::int64_t k = 0; k < kNz; ++k) {
            source.ReadSlice(k, slice.data());
            for (std::int64_t j = 0; j < kNy; ++j) {
                for (std::int64_t i = 0; i < kNx; ++i) {
                    // The slice index is the same for every layout: x runs fastest, then y,
                    // whatever order the source buffer has.
                    ASSERT_EQ(slice[static_cast<std::size_t>(j * kNx + i)], Value(i, j, k))
                        << layout.name << " at " << i << ", " << j << ", " << k;
                }
            }
        }
    }
}

TEST(ArrayVolumeSourceTest, ANonFiniteValueIsRefusedWithItsIndex) {
    std::vector<float> values(static_cast<std::size_t>(kNx * kNy * kNz), 1.0f);
    // Element 2 * 20 + 3 * 5 + 1 = 56, which is [1, 3, 2] with x fastest.
    values[static_cast<std::size_t>(2 * kNx * kNy + 3 * kNx + 1)] =
        std::numeric_limits<float>::infinity();
    ArrayLayout array{reinterpret_cast<const std::byte*>(values.data()),
                      ArrayElement::Float32,
                      {kNx, kNy, kNz},
                      {4, 4 * kNx, 4 * kNx * kNy}};
    ArrayVolumeSource source("array", array, ArrayShape("array", array.extent, {}, {}));
    std::vector<float> slice(static_cast<std::size_t>(kNx * kNy));
    // Slice 1 holds only finite values and must read without an exception: the bad value in slice
    // 2 is reported neither on construction nor by reading another slice.
    source.ReadSlice(1, slice.data());
    try {
        source.ReadSlice(2, slice.data());
        FAIL() << "an infinite value was read";
    } catch (const VolumeLoadError& error) {
        EXPECT_STREQ(error.what(), "\"array\" holds a value that is NaN or infinite at [1, 3, 2]");
    }
}

TEST(ArrayVolumeSourceTest, AnAffineGivesSpacingAndLpsDirections) {
    // x along RAS -y at 2 mm, y along RAS +x at 0.5 mm, z along RAS +z at 3 mm.
    const std::array<std::array<double, 4>, 4> affine{{{0.0, 0.5, 0.0, 10.0},
                                                       {-2.0, 0.0, 0.0, -4.0},
                                                       {0.0, 0.0, 3.0, 7.0},
                                                       {0.0, 0.0, 0.0, 1.0}}};
    const VolumeShape shape = ArrayShape("array", {kNx, kNy, kNz}, affine, std::nullopt);
    // Spacing is the length of each affine column: (0, -2, 0) gives 2, (0.5, 0, 0) gives 0.5 and
    // (0, 0, 3) gives 3.
    EXPECT_EQ(shape.spacing, (std::array<double, 3>{2.0, 0.5, 3.0}));
    ASSERT_TRUE(shape.orientation);
    const auto& o = *shape.orientation;
    // Columns are the axes; LPS flips RAS's first two rows.
    EXPECT_EQ((std::array<double, 3>{o[0][0], o[1][0], o[2][0]}),
              (std::array<double, 3>{0.0, 1.0, 0.0}));
    // Column y is (0.5, 0, 0), which becomes (1, 0, 0) at unit length and (-1, 0, 0) once x is
    // flipped.
    EXPECT_EQ((std::array<double, 3>{o[0][1], o[1][1], o[2][1]}),
              (std::array<double, 3>{-1.0, 0.0, 0.0}));
    EXPECT_EQ((std::array<double, 3>{o[0][2], o[1][2], o[2][2]}),
              (std::array<double, 3>{0.0, 0.0, 1.0}));

    // Without an affine the spacing is taken as given, and the orientation stays empty rather than
    // becoming an identity.
    const VolumeShape spaced =
        ArrayShape("array", {kNx, kNy, kNz}, std::nullopt, std::array<double, 3>{1.0, 2.0, 4.0});
    EXPECT_EQ(spaced.spacing, (std::array<double, 3>{1.0, 2.0, 4.0}));
    EXPECT_FALSE(spaced.orientation);
}

TEST(ArrayVolumeSourceTest, ImpossibleShapesAreRefused) {
    // The third column is zero, so the z axis has neither a length nor a direction.
    const std::array<std::array<double, 4>, 4> flat{
        {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}};
    EXPECT_THROW(ArrayShape("array", {kNx, 0, kNz}, std::nullopt, std::nullopt), VolumeLoadError);
    EXPECT_THROW(ArrayShape("array", {kNx, kNy, kNz}, flat, std::nullopt), VolumeLoadError);
    // NaN needs its own row, because a plain `step <= 0` comparison is false for it; infinity
    // would likewise pass as positive.
    for (const double step : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(ArrayShape("array", {kNx, kNy, kNz}, std::nullopt,
                                std::array<double, 3>{1.0, step, 1.0}),
                     VolumeLoadError)
            << step;
    }
}

} // namespace
