#include "renderer/VolumeGeometry.h"

#include "renderer/CubeEdge.h"
#include "renderer/CubeSource.h"

#include <algorithm>
#include <cmath>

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

double VolumeGeometry::DensityFactor() const noexcept {
    return spacing[0] / pixelSize * (spacing[1] / pixelSize) * (spacing[2] / pixelSize);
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
