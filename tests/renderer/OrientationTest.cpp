// Orientation: one object in patient space (LPS: +x left, +y posterior, +z superior)
// written as an axial, a sagittal and a coronal volume. Each one's default view is the
// frontal projection as a radiograph shows it (superior up, the patient's left on the
// image's right), computed here directly by summing the object along P; turned views
// of the three agree with each other; a volume without orientation keeps the .dat view.

#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeGeometry.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

namespace {

constexpr int kN = 24;
constexpr int kC = kN / 2;

// Two narrow blobs, bright at the upper left of the patient and dim at the lower right
// and behind, so that every flip or swap of the image shows.
double Object(double l, double p, double s) {
    auto blob = [](double dx, double dy, double dz) {
        return std::exp(-(dx * dx + dy * dy + dz * dz) / 4.5);
    };
    return 1000.0 * blob(l - 5.0, p + 3.0, s - 4.0) + 400.0 * blob(l + 4.0, p - 2.0, s + 5.0);
}

using Cosines = std::array<std::array<double, 3>, 3>;

struct OrientedCase {
    const char* name;
    // Columns: the direction of file x, y and z in LPS.
    Cosines cosines;
};

void PrintTo(const OrientedCase& c, std::ostream* os) {
    *os << c.name;
}

// The file's voxels, 1 mm apart: the same points of patient space for every orientation,
// -N/2 .. N/2 - 1 along L, P and S. Cube cell (x, y, z) (no padding at extent N) lies at
// cosines * ((x, y, z) - c), with c = N/2 along an axis that runs towards L, P or S and
// N/2 - 1 along one that runs the other way.
MemorySource OrientedSource(const std::filesystem::path& path, const Cosines& d) {
    VolumeShape shape = ShapeOf(kN, kN, kN);
    shape.orientation = d;
    double centre[3];
    for (std::size_t a = 0; a < 3; ++a) {
        const double sum = d[0][a] + d[1][a] + d[2][a];
        centre[a] = sum > 0.0 ? kC : kC - 1;
    }
    return MemorySource(path, shape, [d, centre](int x, int y, int z) {
        const double q[3] = {x - centre[0], y - centre[1], z - centre[2]};
        double lps[3];
        for (std::size_t row = 0; row < 3; ++row) {
            lps[row] = d[row][0] * q[0] + d[row][1] * q[1] + d[row][2] * q[2];
        }
        return static_cast<float>(Object(lps[0], lps[1], lps[2]));
    });
}

const OrientedCase kCases[] = {
    {"Axial", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    // Columns toward posterior, rows toward inferior, slices toward the patient's right.
    {"Sagittal", {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}}},
    // Columns toward the left, rows toward inferior, slices toward posterior.
    {"Coronal", {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}},
};

class OrientationTest : public testing::TestWithParam<OrientedCase> {};

TEST_P(OrientationTest, DefaultViewIsTheFrontalRadiograph) {
    TempDir folder;
    MemorySource source = OrientedSource(folder / "v.dcm", GetParam().cosines);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    ASSERT_TRUE(renderer.Geometry().placement.has_value());
    double brightest = 0.0;
    for (int j = 0; j < kN; ++j) {
        for (int i = 0; i < kN; ++i) {
            // Column i is the patient's left at i - N/2, row j (drawn from the bottom) the
            // superior direction at j - N/2; the ray runs along P.
            double sum = 0.0;
            for (int p = -kC; p < kC; ++p) {
                sum += Object(i - kC, p, j - kC);
            }
            brightest = std::max(brightest, sum / kN);
            ASSERT_NEAR(SliceReal(renderer, i, j), sum / kN, 0.05) << "pixel " << i << "," << j;
        }
    }
    EXPECT_GT(brightest, 50.0);
}

TEST(OrientationTest, TurnedViewsOfEveryOrientationAgree) {
    TempDir folder;
    std::vector<std::vector<float>> views;
    for (const OrientedCase& c : kCases) {
        MemorySource source = OrientedSource(folder / "v.dcm", c.cosines);
        CSpectrumRenderer renderer;
        renderer.OpenVolume(source);
        renderer.RotateY(30.0f);
        renderer.RotateX(-20.0f);
        renderer.RenderSlice();
        std::vector<float> real;
        for (std::size_t k = 0; k < renderer.m_slice.size(); ++k) {
            real.push_back(renderer.m_slice[k].re);
        }
        views.push_back(real);
    }
    for (std::size_t v = 1; v < views.size(); ++v) {
        for (std::size_t k = 0; k < views[0].size(); ++k) {
            ASSERT_NEAR(views[v][k], views[0][k], 0.01) << kCases[v].name << " element " << k;
        }
    }
}

// The lateral presets of an oriented volume are the patient's sides, head up: from the
// patient's left the posterior is on the image's right, from the right on its left.
TEST(OrientationTest, LateralPresetsLookAtThePatientsSides) {
    TempDir folder;
    MemorySource source = OrientedSource(folder / "v.dcm", kCases[0].cosines);
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    for (const auto& [preset, posteriorSign] :
         {std::pair{ViewPreset::Left, 1}, std::pair{ViewPreset::Right, -1}}) {
        renderer.SetPresetView(preset);
        renderer.RenderSlice();
        for (int j = 0; j < kN; ++j) {
            for (int i = 0; i < kN; ++i) {
                double sum = 0.0;
                for (int l = -kC; l < kC; ++l) {
                    sum += Object(l, posteriorSign * (i - kC), j - kC);
                }
                ASSERT_NEAR(SliceReal(renderer, i, j), sum / kN, 0.05)
                    << ViewPresetName(preset) << " pixel " << i << "," << j;
            }
        }
    }
}

TEST(OrientationTest, AVolumeWithoutOrientationLooksAlongItsZ) {
    TempDir folder;
    MemorySource source(folder / "v.raw", ShapeOf(kN, kN, kN), [](int x, int y, int z) {
        return static_cast<float>(Object(x - kC, z - kC, y - kC));
    });
    CSpectrumRenderer renderer;
    renderer.OpenVolume(source);
    EXPECT_FALSE(renderer.Geometry().placement.has_value());
    for (int j = 0; j < kN; ++j) {
        for (int i = 0; i < kN; ++i) {
            double sum = 0.0;
            for (int z = 0; z < kN; ++z) {
                sum += Object(i - kC, z - kC, j - kC);
            }
            ASSERT_NEAR(SliceReal(renderer, i, j), sum / kN, 0.05) << "pixel " << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, OrientationTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OrientedCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
