#include "renderer/VolumeGeometry.h"

#include "renderer/CubeEdge.h"
#include "renderer/CubeSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

bool VolumeGeometry::IsScaled() const noexcept {
    return std::any_of(spacing.begin(), spacing.end(), [this](double s) { return s != pixelSize; });
}

Vec3 VolumeGeometry::SpectrumStep(const Vec3& d) const noexcept {
    const double view[3] = {d.x, d.y, d.z};
    double file[3] = {view[0], view[1], view[2]};
    if (placement) {
        for (int a = 0; a < 3; ++a) {
            const auto& row = (*placement)[static_cast<std::size_t>(a)];
            file[a] = row[0] * view[0] + row[1] * view[1] + row[2] * view[2];
        }
    }
    return Vec3{static_cast<float>(file[0] * spacing[0] / pixelSize),
                static_cast<float>(file[1] * spacing[1] / pixelSize),
                static_cast<float>(file[2] * spacing[2] / pixelSize)};
}

namespace {

double Determinant(const Placement& a) noexcept {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Perpendicular to float rounding of the directions as files store them.
constexpr double kRightAngleCosine = 1e-6;

} // namespace

double VolumeGeometry::DensityFactor() const noexcept {
    const double cubic =
        spacing[0] / pixelSize * (spacing[1] / pixelSize) * (spacing[2] / pixelSize);
    if (!placement) {
        return cubic;
    }
    // Rounded to 1 for perpendicular axes, so their spectra keep the scale they had.
    const double volume = std::fabs(Determinant(*placement));
    return std::fabs(volume - 1.0) < kRightAngleCosine ? cubic : cubic * volume;
}

std::array<double, 3> CentringShift(const std::array<int, 3>& extent,
                                    const Placement& placement) noexcept {
    std::array<double, 3> shift{};
    for (std::size_t a = 0; a < 3; ++a) {
        // The axis in LPS from its view components (right L, up S, towards the viewer A).
        const auto& row = placement[a];
        const double lps[3] = {row[0], -row[2], row[1]};
        std::size_t largest = 0;
        for (std::size_t c = 1; c < 3; ++c) {
            if (std::fabs(lps[c]) > std::fabs(lps[largest])) {
                largest = c;
            }
        }
        if (lps[largest] < 0.0) {
            shift[a] = extent[a] % 2 == 0 ? 1.0 : 2.0;
        }
    }
    return shift;
}

std::string ObliqueAxesNote(const VolumeShape& shape) {
    if (!shape.orientation) {
        return {};
    }
    const auto& d = *shape.orientation;
    static constexpr const char* kNames[3] = {"x", "y", "z"};
    std::string angles;
    for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t b = a + 1; b < 3; ++b) {
            const double cosine = d[0][a] * d[0][b] + d[1][a] * d[1][b] + d[2][a] * d[2][b];
            if (std::fabs(cosine) > kRightAngleCosine) {
                char angle[32];
                std::snprintf(angle, sizeof angle, "%.1f",
                              std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI);
                angles += (angles.empty() ? "" : ", ") + std::string(kNames[a]) + " to " +
                          kNames[b] + " " + angle + " degrees";
            }
        }
    }
    if (angles.empty()) {
        return {};
    }
    return "its axes are not at right angles (" + angles + "); shown in their true geometry";
}

std::optional<Placement> FrontalPlacement(const VolumeShape& shape) {
    if (!shape.orientation) {
        return std::nullopt;
    }
    // orientation[row][a] is file axis a in LPS. For orthonormal cosines the file
    // components of an LPS direction d are the transpose applied to d: view right is
    // LPS +x (the patient's left), up +z (superior), towards the viewer -y (anterior).
    const auto& d = *shape.orientation;
    Placement placement{};
    for (std::size_t a = 0; a < 3; ++a) {
        placement[a][0] = d[0][a];
        placement[a][1] = d[2][a];
        placement[a][2] = -d[1][a];
    }
    return placement;
}

double PixelSize(const std::array<double, 3>& spacing) noexcept {
    return std::min({spacing[0], spacing[1], spacing[2]});
}

std::int64_t LongestSideInPixels(const std::array<std::int64_t, 3>& extent,
                                 const std::array<double, 3>& spacing) noexcept {
    const double pixel = PixelSize(spacing);
    double pixels = 1.0;
    for (std::size_t a = 0; a < 3; ++a) {
        // The ratio is exactly 1 on the finest axis; elsewhere a side that is a whole
        // number of pixels must not round up to one more.
        const double side = static_cast<double>(extent[a]) * (spacing[a] / pixel);
        pixels = std::max(pixels, std::ceil(side * (1.0 - 1e-12)));
    }
    // Beyond any edge the memory could hold; saturated before the conversion.
    return static_cast<std::int64_t>(std::min(pixels, 4e18));
}

int PhysicalEdge(const std::array<std::int64_t, 3>& extent,
                 const std::array<double, 3>& spacing) noexcept {
    return SmoothEvenEdge(LongestSideInPixels(extent, spacing));
}
