#pragma once

#include <cmath>

// Three 32-bit floats: a point or a direction. A plain value that the renderer,
// the matrix and the box share.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void Set(float newX, float newY, float newZ) {
        x = newX;
        y = newY;
        z = newZ;
    }
};

// The unit vector from `from` towards `to`, in single precision; requires the two
// points to differ. The view's sampling axes are the frame's ends seen from its eye.
inline Vec3 UnitDirection(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / length, dy / length, dz / length};
}
