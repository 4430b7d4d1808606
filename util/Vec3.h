#pragma once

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
