// Storage order and true geometry. One object on one grid of patient space (LPS), stored
// with its axes in every order and direction a file may use (an axial, a RAS, a sagittal
// and a coronal storage, odd and even extents, unequal spacings): every storage gives
// the same image, in both render modes, to float rounding, for the frontal, a lateral
// and a turned view. Volumes whose axes are not at right angles (a gantry tilt, a
// shear) are compared with the analytic projection of the object they sample.

#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeGeometry.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Cosines = std::array<std::array<double, 3>, 3>;

// Gaussian blobs of width sigma^2 = 2.25 mm^2, placed so that every flip shows.
struct Blob {
    double amplitude;
    double l, p, s;
};
constexpr Blob kBlobs[] = {{1000.0, 4.0, -3.0, 3.5}, {400.0, -3.5, 2.0, -4.0}};
constexpr double kWidth = 4.5; // 2 sigma^2

double Object(double l, double p, double s) {
    double sum = 0.0;
    for (const Blob& b : kBlobs) {
        const double r2 = (l - b.l) * (l - b.l) + (p - b.p) * (p - b.p) + (s - b.s) * (s - b.s);
        sum += b.amplitude * std::exp(-r2 / kWidth);
    }
    return sum;
}

// The object's voxel grid in LPS: extent and spacing along L, P and S.
constexpr std::array<int, 3> kGrid{21, 18, 16};
constexpr std::array<double, 3> kSpacing{1.0, 1.25, 1.0};

double GridPosition(int lpsAxis, int index) {
    const auto a = static_cast<std::size_t>(lpsAxis);
    return (index - 0.5 * (kGrid[a] - 1)) * kSpacing[a];
}

// File axis a runs along LPS axis `axis[a]`, forwards (+1) or backwards (-1).
struct Storage {
    const char* name;
    std::array<int, 3> axis;
    std::array<int, 3> sign;
};

void PrintTo(const Storage& s, std::ostream* os) {
    *os << s.name;
}

const Storage kStorages[] = {
    {"Lps", {0, 1, 2}, {1, 1, 1}},
    {"Ras", {0, 1, 2}, {-1, -1, 1}},
    {"SlicesDownwards", {0, 1, 2}, {1, 1, -1}},
    {"Sagittal", {1, 2, 0}, {1, -1, -1}},
    {"Coronal", {0, 2, 1}, {1, -1, 1}},
    {"AllBackwards", {2, 0, 1}, {-1, -1, -1}},
};

MemorySource StoredSource(const std::filesystem::path& path, const Storage& st) {
    std::array<int, 3> extent{};
    std::array<double, 3> spacing{};
    Cosines cosines{};
    for (std::size_t a = 0; a < 3; ++a) {
        const auto lps = static_cast<std::size_t>(st.axis[a]);
        extent[a] = kGrid[lps];
        spacing[a] = kSpacing[lps];
        cosines[lps][a] = st.sign[a];
    }
    VolumeShape shape =
        ShapeOf(extent[0], extent[1], extent[2], spacing[0], spacing[1], spacing[2]);
    shape.orientation = cosines;
    return MemorySource(path, shape, [st, extent](int x, int y, int z) {
        const int q[3] = {x, y, z};
        double lps[3];
        for (std::size_t a = 0; a < 3; ++a) {
            const int index = st.sign[a] > 0 ? q[a] : extent[a] - 1 - q[a];
            lps[st.axis[a]] = GridPosition(st.axis[a], index);
        }
        return static_cast<float>(Object(lps[0], lps[1], lps[2]));
    });
}

enum class View { Frontal, Left, Turned };

std::vector<double> Render(CubeSource& source, RenderMode mode, View view) {
    CSpectrumRenderer renderer;
    renderer.SetRenderMode(mode);
    renderer.OpenVolume(source);
    if (view == View::Left) {
        renderer.SetPresetView(ViewPreset::Left);
    } else if (view == View::Turned) {
        renderer.RotateY(35.0f);
        renderer.RotateX(-25.0f);
    }
    renderer.RenderSlice();
    const int w = renderer.m_imageWidth;
    std::vector<double> image;
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < w; ++j) {
            image.push_back(SliceReal(renderer, i, j));
        }
    }
    return image;
}

double Largest(const std::vector<double>& image) {
    double largest = 0.0;
    for (const double v : image) {
        largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

class StorageOrderTest : public testing::TestWithParam<Storage> {};

TEST_P(StorageOrderTest, GivesTheImageOfTheForwardStorage) {
    TempDir folder;
    for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
        for (const View view : {View::Frontal, View::Left, View::Turned}) {
            MemorySource reference = StoredSource(folder / "a.nii", kStorages[0]);
            MemorySource stored = StoredSource(folder / "b.nii", GetParam());
            const std::vector<double> expected = Render(reference, mode, view);
            const std::vector<double> image = Render(stored, mode, view);
            ASSERT_EQ(image.size(), expected.size());
            const double peak = Largest(expected);
            ASSERT_GT(peak, 10.0);
            for (std::size_t k = 0; k < image.size(); ++k) {
                // Float rounding of sums over the cube, relative to the brightest pixel.
                ASSERT_NEAR(image[k], expected[k], 2e-5 * peak)
                    << "mode " << static_cast<int>(mode) << " view " << static_cast<int>(view)
                    << " element " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageOrderTest, testing::ValuesIn(kStorages),
                         [](const testing::TestParamInfo<Storage>& param) {
                             return std::string(param.param.name);
                         });

// Axes not at right angles: file x along L, y and z as given (unit vectors in LPS), 1 mm
// steps, cube cell N/2 at the origin.
struct ObliqueCase {
    const char* name;
    std::array<double, 3> y;
    std::array<double, 3> z;
};

void PrintTo(const ObliqueCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr double kTilt = 20.0 * M_PI / 180.0;
const ObliqueCase kOblique[] = {
    // The image plane tilted by 20 degrees about L, the slices stepping along S.
    {"GantryTilt", {0.0, std::cos(kTilt), -std::sin(kTilt)}, {0.0, 0.0, 1.0}},
    // Rows sheared towards L: a non-orthonormal in-plane orientation.
    {"InPlaneShear", {std::sqrt(0.5), std::sqrt(0.5), 0.0}, {0.0, 0.0, 1.0}},
};

constexpr int kEdge = 32;
constexpr int kHalfEdge = kEdge / 2;

MemorySource ObliqueSource(const std::filesystem::path& path, const ObliqueCase& c) {
    VolumeShape shape = ShapeOf(kEdge, kEdge, kEdge);
    shape.orientation =
        Cosines{{{1.0, c.y[0], c.z[0]}, {0.0, c.y[1], c.z[1]}, {0.0, c.y[2], c.z[2]}}};
    return MemorySource(path, shape, [c](int x, int y, int z) {
        const double q[3] = {x - kEdge / 2.0, y - kEdge / 2.0, z - kEdge / 2.0};
        const double l = q[0] + q[1] * c.y[0] + q[2] * c.z[0];
        const double p = q[1] * c.y[1] + q[2] * c.z[1];
        const double s = q[1] * c.y[2] + q[2] * c.z[2];
        return static_cast<float>(Object(l, p, s));
    });
}

// The object's ray sum across (a, b) of the image, over N (the image's scale): each
// blob projects to a Gaussian of the same width, times sqrt(pi kWidth).
double Projection(double a, double b, int along) {
    double sum = 0.0;
    for (const Blob& blob : kBlobs) {
        const double centre[3] = {blob.l, blob.p, blob.s};
        double d2 = 0.0;
        int k = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (axis != along) {
                const double d = (k++ == 0 ? a : b) - centre[axis];
                d2 += d * d;
            }
        }
        sum += blob.amplitude * std::sqrt(M_PI * kWidth) * std::exp(-d2 / kWidth);
    }
    return sum / kEdge;
}

class ObliqueAxesTest : public testing::TestWithParam<ObliqueCase> {};

TEST_P(ObliqueAxesTest, RendersTheTrueGeometry) {
    TempDir folder;
    for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
        for (const View view : {View::Frontal, View::Left}) {
            MemorySource source = ObliqueSource(folder / "t.nii", GetParam());
            const std::vector<double> image = Render(source, mode, view);
            double worst = 0.0;
            double peak = 0.0;
            for (int i = 0; i < kEdge; ++i) {
                for (int j = 0; j < kEdge; ++j) {
                    // Frontal: column i the L axis, row j S, along P. Left: column i P, row j S.
                    const double expected = view == View::Frontal
                                                ? Projection(i - kHalfEdge, j - kHalfEdge, 1)
                                                : Projection(i - kHalfEdge, j - kHalfEdge, 0);
                    peak = std::max(peak, expected);
                    worst =
                        std::max(worst, std::fabs(image[static_cast<std::size_t>(i) * kEdge + j] -
                                                  expected));
                }
            }
            // Sampling the spectrum between its cells: the fast mode's trilinear weights
            // cost up to 8 % of the peak at this small edge, the quality kernel well under
            // 2 % (before the axes' angles entered the density, 6 % for the tilt and 29 %
            // for the shear).
            const double tolerance = mode == RenderMode::Fast ? 0.1 : 0.02;
            EXPECT_LT(worst, tolerance * peak)
                << "mode " << static_cast<int>(mode) << " view " << static_cast<int>(view);
        }
    }
}

TEST_P(ObliqueAxesTest, NamesTheAnglesBetweenTheAxes) {
    TempDir folder;
    MemorySource source = ObliqueSource(folder / "t.nii", GetParam());
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    EXPECT_NE(renderer.Geometry().note.find("its axes are not at right angles ("),
              std::string::npos)
        << renderer.Geometry().note;
}

INSTANTIATE_TEST_SUITE_P(Oblique, ObliqueAxesTest, testing::ValuesIn(kOblique),
                         [](const testing::TestParamInfo<ObliqueCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
