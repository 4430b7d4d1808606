// The six presets against the turns of a drag, and the view direction's two angles.

#include "renderer/SpectrumRenderer.h"
#include "renderer/ViewPreset.h"
#include "tests/renderer/RendererTesting.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct PresetCase {
    ViewPreset preset;
    // The drag that turns the default frame onto the preset: about y, then about x.
    float dx;
    float dy;
    // Expected direction toward the viewer, in degrees. Azimuth has the sign of dx, elevation the
    // opposite sign of dy: Top is reached with dy = -90 and stands at +90.
    double azimuth;
    double elevation;
};

void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << ViewPresetName(c.preset);
}

class ViewPresetTest : public ::testing::TestWithParam<PresetCase> {};

void ExpectNearPoint(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

TEST_P(ViewPresetTest, FrameIsTheDefaultFrameTurnedAsTheDragWould) {
    const PresetCase& c = GetParam();
    CSpectrumRenderer preset;
    preset.RotateY(33.0f); // the preset does not depend on the frame before it
    preset.SetPresetView(c.preset);
    CSpectrumRenderer turned;
    // At most one of dx and dy is non-zero in each case, so the order of these two turns does not
    // show here; a case with both would depend on y coming first.
    turned.RotateY(c.dx);
    turned.RotateX(c.dy);
    ExpectNearPoint(preset.m_eye, turned.m_eye);
    ExpectNearPoint(preset.m_xEnd, turned.m_xEnd);
    ExpectNearPoint(preset.m_yEnd, turned.m_yEnd);
    ExpectNearPoint(preset.m_zEnd, turned.m_zEnd);
}

TEST_P(ViewPresetTest, ImageEqualsTheImageOfTheTurn) {
    const PresetCase& c = GetParam();
    TempDir dir;
    // No symmetry: every face of the volume looks different.
    const auto path = WriteVolume(dir / "v.dat", 16, 16, 16, [](int x, int y, int z) {
        return static_cast<std::int16_t>(x * x + 5 * y + 13 * z + (x * y * z) % 7);
    });
    CSpectrumRenderer preset;
    preset.OpenVolume(path);
    preset.SetPresetView(c.preset);
    preset.RenderSlice();
    CSpectrumRenderer turned;
    turned.OpenVolume(path);
    // The slice is read straight after Turn, with no RenderSlice as for the preset, so the
    // comparison also relies on Turn rendering the view it sets.
    turned.Turn(c.dx, c.dy);
    float largest = 0.0f;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            // The tolerance follows the largest element because the slice's scale depends on the
            // voxel values.
            largest = std::max(largest, std::abs(SliceReal(turned, i, j)));
        }
    }
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            ASSERT_NEAR(SliceReal(preset, i, j), SliceReal(turned, i, j), 1e-4f * largest)
                << i << "," << j;
        }
    }
}

TEST_P(ViewPresetTest, AnglesNameTheDirectionTowardTheViewer) {
    const PresetCase& c = GetParam();
    CSpectrumRenderer renderer;
    renderer.SetPresetView(c.preset);
    const ViewAngles angles = renderer.ViewDirection();
    // 1e-9 degrees demands exact axes: a quarter turn through a float pi / 2 leaves a cosine near
    // 4.4e-8, about 2.5e-6 degrees off. Back has to come out as 180; -180 is the same direction
    // but fails here.
    EXPECT_NEAR(angles.azimuth, c.azimuth, 1e-9);
    EXPECT_NEAR(angles.elevation, c.elevation, 1e-9);
}

TEST_P(ViewPresetTest, NameRoundTrips) {
    const PresetCase& c = GetParam();
    EXPECT_EQ(ViewPresetFromName(ViewPresetName(c.preset)), c.preset);
}

INSTANTIATE_TEST_SUITE_P(Presets, ViewPresetTest,
                         ::testing::Values(PresetCase{ViewPreset::Front, 0.0f, 0.0f, 0.0, 0.0},
                                           PresetCase{ViewPreset::Back, 180.0f, 0.0f, 180.0, 0.0},
                                           PresetCase{ViewPreset::Left, -90.0f, 0.0f, -90.0, 0.0},
                                           PresetCase{ViewPreset::Right, 90.0f, 0.0f, 90.0, 0.0},
                                           PresetCase{ViewPreset::Top, 0.0f, -90.0f, 0.0, 90.0},
                                           PresetCase{ViewPreset::Bottom, 0.0f, 90.0f, 0.0, -90.0}),
                         [](const auto& each) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, which binds what ViewPresetName may return.
                             return std::string(ViewPresetName(each.param.preset));
                         });

// Names match exactly and by case: "fron" and "frontal" rule out prefix matching in either
// direction.
TEST(ViewPresetNamesTest, UnknownNamesHaveNoPreset) {
    for (const char* name : {"", "Front", "fron", "frontal", "up"}) {
        EXPECT_FALSE(ViewPresetFromName(name).has_value()) << name;
    }
}

// Azimuth wraps at the half turn, so a drag of 200 gives 200 - 360 = -160. The tolerance is wider
// than for the presets because free turns carry float rounding.
TEST(ViewAnglesTest, FollowTheDrag) {
    const struct {
        float dx, dy;
        double azimuth, elevation;
    } cases[] = {{30.0f, 0.0f, 30.0, 0.0},
                 {-45.0f, 0.0f, -45.0, 0.0},
                 {0.0f, -30.0f, 0.0, 30.0},
                 {0.0f, 60.0f, 0.0, -60.0},
                 {200.0f, 0.0f, -160.0, 0.0}};
    for (const auto& c : cases) {
        CSpectrumRenderer renderer;
        renderer.Turn(c.dx, c.dy);
        const ViewAngles angles = renderer.ViewDirection();
        EXPECT_NEAR(angles.azimuth, c.azimuth, 1e-4) << c.dx << "," << c.dy;
        EXPECT_NEAR(angles.elevation, c.elevation, 1e-4) << c.dx << "," << c.dy;
    }
}

TEST(PresetAxesTest, PresetsLookAlongTheAxesGiven) {
    // A volume whose axes are turned a quarter about z: its right is the frame's +y.
    PresetAxes axes;
    // Right cross up, (0, 1, 0) x (-1, 0, 0), is (0, 0, 1): the volume's front still faces +z.
    axes.right = {0.0f, 1.0f, 0.0f};
    axes.up = {-1.0f, 0.0f, 0.0f};
    CSpectrumRenderer renderer;
    renderer.SetPresetAxes(axes);
    renderer.SetPresetView(ViewPreset::Right);
    const ViewAngles angles = renderer.ViewDirection();
    // A direction straight along y has no azimuth of its own, so only the elevation is checked.
    EXPECT_NEAR(angles.elevation, 90.0, 1e-9) << "the viewer is on the volume's right, +y";
    renderer.SetPresetView(ViewPreset::Front);
    // The front view lays the frame's x axis along the volume's right, so its whole length of 0.2
    // appears in y.
    EXPECT_NEAR(renderer.m_xEnd.y - renderer.m_eye.y, 0.2f, 1e-6f);
}

} // namespace
