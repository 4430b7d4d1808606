// The view frame turns about lines through its origin parallel to the fixed x and y
// axes. Nothing re-orthogonalises it: rounding accumulates over a long drag.

#include "renderer/SpectrumRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Degrees to radians to nine digits, 2.8e-8 too large: a 90-degree turn leaves a cosine
// of -4.3e-8 rather than 0. Every turned frame, and so every image after a drag,
// depends on this exact value.
constexpr double kRadiansPerDegree = 0.017453293;

enum class Axis { X, Y };

void RotatePoint(Vec3& point, const Vec3& eye, Axis axis, double cosine, double sine) {
    const float x = point.x - eye.x;
    const float y = point.y - eye.y;
    const float z = point.z - eye.z;
    float rx = x;
    float ry = y;
    float rz = z;
    if (axis == Axis::X) {
        ry = static_cast<float>(y * cosine - z * sine);
        rz = static_cast<float>(y * sine + z * cosine);
    } else {
        rx = static_cast<float>(x * cosine + z * sine);
        rz = static_cast<float>(z * cosine - x * sine);
    }
    point.x = rx + eye.x;
    point.y = ry + eye.y;
    point.z = rz + eye.z;
}

void RotateFrame(CSpectrumRenderer& frame, Axis axis, float degrees) {
    const double theta = degrees * kRadiansPerDegree;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    RotatePoint(frame.m_xEnd, frame.m_eye, axis, cosine, sine);
    RotatePoint(frame.m_yEnd, frame.m_eye, axis, cosine, sine);
    RotatePoint(frame.m_zEnd, frame.m_eye, axis, cosine, sine);
}

} // namespace

void CSpectrumRenderer::RotateX(float degrees) {
    RotateFrame(*this, Axis::X, degrees);
}

void CSpectrumRenderer::RotateY(float degrees) {
    RotateFrame(*this, Axis::Y, degrees);
}

// Presets: the default frame's origin and axis length, with the axes along the
// directions the preset names. Each equals the default frame turned by quarter or half
// turns as a drag would turn it, without the rounding of the turn.

namespace {

Vec3 Scaled(const Vec3& v, float factor) {
    return Vec3{v.x * factor, v.y * factor, v.z * factor};
}

Vec3 Plus(const Vec3& a, const Vec3& b) {
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Minus(const Vec3& v) {
    return Vec3{-v.x, -v.y, -v.z};
}

constexpr float kAxisLength = 0.2f;

struct PresetEntry {
    ViewPreset preset;
    std::string_view name;
};

constexpr PresetEntry kPresetNames[] = {
    {ViewPreset::Front, "front"}, {ViewPreset::Back, "back"}, {ViewPreset::Left, "left"},
    {ViewPreset::Right, "right"}, {ViewPreset::Top, "top"},   {ViewPreset::Bottom, "bottom"},
};

} // namespace

std::string_view ViewPresetName(ViewPreset preset) noexcept {
    for (const PresetEntry& entry : kPresetNames) {
        if (entry.preset == preset) {
            return entry.name;
        }
    }
    return {};
}

std::optional<ViewPreset> ViewPresetFromName(std::string_view name) noexcept {
    for (const PresetEntry& entry : kPresetNames) {
        if (entry.name == name) {
            return entry.preset;
        }
    }
    return std::nullopt;
}

PresetDirections DirectionsOf(ViewPreset preset, const PresetAxes& axes) noexcept {
    const Vec3& a = axes.right;
    const Vec3& b = axes.up;
    const Vec3& c = axes.towardViewer;
    switch (preset) {
    case ViewPreset::Front:
        return {a, b, c};
    case ViewPreset::Back: // RotateY(180)
        return {Minus(a), b, Minus(c)};
    case ViewPreset::Left: // RotateY(-90)
        return {c, b, Minus(a)};
    case ViewPreset::Right: // RotateY(90)
        return {Minus(c), b, a};
    case ViewPreset::Top: // RotateX(-90)
        return {a, Minus(c), b};
    case ViewPreset::Bottom: // RotateX(90)
        return {a, c, Minus(b)};
    }
    return {a, b, c};
}

ViewAngles AnglesOf(const Vec3& towardViewer) noexcept {
    const double x = towardViewer.x;
    const double y = towardViewer.y;
    const double z = towardViewer.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    const double degreesPerRadian = 180.0 / std::numbers::pi;
    ViewAngles angles;
    angles.elevation = std::asin(std::clamp(y / length, -1.0, 1.0)) * degreesPerRadian;
    angles.azimuth = std::atan2(x, z) * degreesPerRadian;
    if (angles.azimuth <= -180.0) {
        angles.azimuth += 360.0;
    }
    // Straight from above or below the azimuth means nothing; report 0.
    if (std::hypot(x, z) <= 1e-6 * length) {
        angles.azimuth = 0.0;
    }
    return angles;
}

void CSpectrumRenderer::SetPresetView(ViewPreset preset) {
    ResetView();
    // An oriented volume's view axes are the radiograph's (the patient's left on the
    // image's right), so the face on the image's right is the patient's left side: its
    // Left and Right name the patient's sides, as anatomical views do.
    if (m_geometry.placement && (preset == ViewPreset::Left || preset == ViewPreset::Right)) {
        preset = preset == ViewPreset::Left ? ViewPreset::Right : ViewPreset::Left;
    }
    const PresetDirections directions = DirectionsOf(preset, m_presetAxes);
    m_xEnd = Plus(m_eye, Scaled(directions.first, kAxisLength));
    m_yEnd = Plus(m_eye, Scaled(directions.second, kAxisLength));
    m_zEnd = Plus(m_eye, Scaled(directions.third, kAxisLength));
}

void CSpectrumRenderer::SetPresetAxes(const PresetAxes& axes) noexcept {
    m_presetAxes = axes;
}

ViewAngles CSpectrumRenderer::ViewDirection() const noexcept {
    return AnglesOf(Vec3{m_zEnd.x - m_eye.x, m_zEnd.y - m_eye.y, m_zEnd.z - m_eye.z});
}
