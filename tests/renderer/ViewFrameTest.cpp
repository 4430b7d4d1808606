/*
 * Checks how CSpectrumRenderer keeps its view frame, an eye point and three axis end points 0.2
 * away from it, through turns about x and y and a reset. No volume is loaded: the tests call the
 * turns and read the points straight from the members. Bits are compared where the frame must not
 * move at all, a tolerance is used where turns have to round.
 */
#include "renderer/SpectrumRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstdint>

namespace {

void ExpectNear(const Vec3& got, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

// Comparing bits also tells -0.0 from 0.0, which == takes as equal.
bool SameBits(const Vec3& a, const Vec3& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

TEST(ViewFrameTest, DefaultsAreTheNearestFloats) {
    CSpectrumRenderer renderer;
    EXPECT_EQ(renderer.m_eye.x, -1.3f);
    EXPECT_EQ(renderer.m_eye.y, 0.7f);
    EXPECT_EQ(renderer.m_eye.z, 0.0f);
    EXPECT_EQ(renderer.m_xEnd.x, -1.1f);
    EXPECT_EQ(renderer.m_yEnd.y, 0.9f);
    EXPECT_EQ(renderer.m_zEnd.z, 0.2f);
}

TEST(ViewFrameTest, ZeroDegreesLeavesTheFrameBitForBit) {
    CSpectrumRenderer renderer;
    const CSpectrumRenderer reference;
    renderer.RotateX(0.0f);
    renderer.RotateY(0.0f);
    for (auto member : {&CSpectrumRenderer::m_eye, &CSpectrumRenderer::m_xEnd,
                        &CSpectrumRenderer::m_yEnd, &CSpectrumRenderer::m_zEnd}) {
        EXPECT_TRUE(SameBits(renderer.*member, reference.*member));
    }
}

TEST(ViewFrameTest, QuarterTurnsMoveTheEndPointsRightHanded) {
    CSpectrumRenderer turnedX;
    turnedX.RotateX(90.0f); // +y goes to +z
    ExpectNear(turnedX.m_yEnd, -1.3f, 0.7f, 0.2f);
    ExpectNear(turnedX.m_zEnd, -1.3f, 0.5f, 0.0f);
    // Zero tolerance: the axis turned about and the eye keep their exact values.
    ExpectNear(turnedX.m_xEnd, -1.1f, 0.7f, 0.0f, 0.0f);
    ExpectNear(turnedX.m_eye, -1.3f, 0.7f, 0.0f, 0.0f);

    CSpectrumRenderer turnedY;
    turnedY.RotateY(90.0f); // +z goes to +x, +x to -z
    ExpectNear(turnedY.m_xEnd, -1.3f, 0.7f, -0.2f);
    ExpectNear(turnedY.m_zEnd, -1.1f, 0.7f, 0.0f);
    ExpectNear(turnedY.m_yEnd, -1.3f, 0.9f, 0.0f, 0.0f);
}

TEST(ViewFrameTest, OrderOfTurnsMatters) {
    CSpectrumRenderer yThenX;
    yThenX.RotateY(30.0f);
    yThenX.RotateX(40.0f);
    CSpectrumRenderer xThenY;
    xThenY.RotateX(40.0f);
    xThenY.RotateY(30.0f);
    // The x end leaves the eye's height by 0.2 * sin 30 * sin 40, about 0.064, in one order and
    // stays level with it in the other, so 0.01 is well clear of rounding.
    EXPECT_GT(std::fabs(yThenX.m_xEnd.y - xThenY.m_xEnd.y), 0.01f);
}

TEST(ViewFrameTest, LongDragKeepsAxesUnitAndPerpendicularWithinRounding) {
    CSpectrumRenderer renderer;
    // The y angles run from -3 to 3 and cancel every seven steps; the x angles run from -1 to 3
    // and add up to 2000 degrees.
    for (int step = 0; step < 2000; ++step) {
        renderer.RotateY(static_cast<float>(step % 7) - 3.0f);
        renderer.RotateX(static_cast<float>(step % 5) - 1.0f);
    }
    auto axis = [&](const Vec3& end) {
        return std::array<double, 3>{end.x - renderer.m_eye.x, end.y - renderer.m_eye.y,
                                     end.z - renderer.m_eye.z};
    };
    const auto a = axis(renderer.m_xEnd), b = axis(renderer.m_yEnd), c = axis(renderer.m_zEnd);
    auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    for (const auto& v : {a, b, c}) {
        EXPECT_NEAR(std::sqrt(dot(v, v)), 0.2, 1e-4);
    }
    // Axes 0.2 long have products of up to 0.04, so 1e-4 allows a cosine of 0.0025, about 0.14
    // degrees off a right angle.
    EXPECT_NEAR(dot(a, b), 0.0, 1e-4);
    EXPECT_NEAR(dot(a, c), 0.0, 1e-4);
    EXPECT_NEAR(dot(b, c), 0.0, 1e-4);
}

TEST(ViewFrameTest, ResetRestoresTheDefaults) {
    CSpectrumRenderer renderer;
    renderer.RotateY(33.0f);
    renderer.RotateX(-12.0f);
    renderer.ResetView();
    const CSpectrumRenderer reference;
    // Turning back by opposite angles could leave rounding behind; equal bits call for the default
    // values themselves.
    EXPECT_TRUE(SameBits(renderer.m_xEnd, reference.m_xEnd));
    EXPECT_TRUE(SameBits(renderer.m_yEnd, reference.m_yEnd));
    EXPECT_TRUE(SameBits(renderer.m_zEnd, reference.m_zEnd));
}

} // namespace
