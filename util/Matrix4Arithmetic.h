#pragma once

// Conversions shared by the Matrix4 sources: arithmetic runs in double and every
// stored value is a float, so each narrowing is spelled out once here.
namespace matrix4_detail {

constexpr double Wide(float v) {
    return static_cast<double>(v);
}
constexpr float Narrow(double v) {
    return static_cast<float>(v);
}

} // namespace matrix4_detail
