#pragma once

// The six views along the volume's axes, and the view direction as two angles.

#include "util/Vec3.h"

#include <optional>
#include <string_view>

// Front is the first view of every volume: looking along its z axis, x to the right
// and y up. The others turn the frame to look at the other faces of the volume.
enum class ViewPreset { Front, Back, Left, Right, Top, Bottom };

inline constexpr ViewPreset kViewPresets[] = {ViewPreset::Front, ViewPreset::Back,
                                              ViewPreset::Left,  ViewPreset::Right,
                                              ViewPreset::Top,   ViewPreset::Bottom};

// The lower-case name ("front", "back", "left", "right", "top", "bottom").
std::string_view ViewPresetName(ViewPreset preset) noexcept;
// The preset of a lower-case name, or none.
std::optional<ViewPreset> ViewPresetFromName(std::string_view name) noexcept;

// The directions, in the frame's coordinates, that the presets take for the volume's
// right, up and toward-the-viewer axes (unit vectors, right-handed). A plain volume's
// are its x, y and z axes; an oriented volume can give its anatomical ones.
struct PresetAxes {
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 towardViewer{0.0f, 0.0f, 1.0f};
};

// The frame's first, second and third axis directions (unit vectors) for a preset.
struct PresetDirections {
    Vec3 first;
    Vec3 second;
    Vec3 third;
};
PresetDirections DirectionsOf(ViewPreset preset, const PresetAxes& axes = {}) noexcept;

// The direction toward the viewer as two angles in degrees: the azimuth, a turn about
// the vertical axis from the front (-180 < azimuth <= 180, positive toward the
// right-hand face), and the elevation above the horizontal (-90 ... 90, positive from
// above).
struct ViewAngles {
    double azimuth = 0.0;
    double elevation = 0.0;
};
// Requires a direction of non-zero length.
ViewAngles AnglesOf(const Vec3& towardViewer) noexcept;
