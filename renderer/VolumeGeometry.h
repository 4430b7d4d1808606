#pragma once

#include "util/Vec3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct VolumeShape;

// Rows are file axes (x, y, z), columns view axes: placement[a][v] is the component
// along file axis a of view axis v.
using Placement = std::array<std::array<double, 3>, 3>;

// How the cube's voxels lie in space and how the view frame maps onto them.
//
// The view frame lives in view axes: its first axis is the image's right, its second
// the image's up, its third points at the viewer. Without a placement the view axes are
// the file's axes (the .dat convention: looking along z, x right, y up). An oriented
// volume is placed so that the view axes are the patient's left, superior and anterior:
// the default frame then shows the frontal projection, head up and the patient's right
// on the image's left, as a radiograph is shown; a drag still turns about the screen's
// axes.
//
// Spacing enters through the projection-slice theorem in physical units. With cube
// edge N, spacing s_a along file axis a and image pixel size p, cube frequency index
// k_a stands for the physical frequency (k_a - N/2) / (N s_a), and slice sample (i, j)
// of an N x N image for ((i - N/2) U + (j - N/2) V) / (N p), U and V being the
// image's physical right and up as unit vectors in file axes. Equating the two, one
// slice pixel is a step of U_a s_a / p (and V_a s_a / p) in cube index along axis a:
// the slice is sampled at physical frequencies instead of resampling the volume. The
// spectrum is scaled by s_x s_y s_z / p^3 as well, so that an image is the ray sum of
// the volume resampled to cubes of edge p, divided by N, exactly as a .dat image is in
// voxels.
//
// The file's axes need not be at right angles (a tilted gantry, a sheared affine): with
// A the matrix whose columns are the axes' physical steps, voxel index t lies at A t,
// and the volume's transform at physical frequency f is |det A| times the cube's at
// A^T f. So the placement holds the transpose of the directions (not their inverse),
// and the density carries |det| of the unit directions.
//
// An oriented volume is placed by its physical position, whatever order and direction its
// file stores the axes in. The padding puts the middle of the voxels half a voxel (an
// even extent) or a whole one (odd) below the cube's centre cell along each file axis,
// so the centre cell lies that far along the axis's direction from the middle. Each
// direction has one sign of the two that counts as forward (its largest component in LPS
// positive, so an axial series stored as scanners write it keeps its cells); along an axis stored
// backwards the spectrum is shifted by one cell (two for an odd extent), so the centre cell lies
// forward of the middle for every storage of one object, and their images agree.
struct VolumeGeometry {
    // Voxel spacing along the file's axes in the file's units, after any binning.
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    // The edge of an image pixel, in the same units.
    double pixelSize = 1.0;
    // View axes in file axes; absent for volumes without orientation.
    std::optional<Placement> placement;
    // Cells the volume is moved by along each file axis beyond its padding offset (see
    // above); all 0 for volumes without orientation.
    std::array<double, 3> centring{0.0, 0.0, 0.0};
    // Each cube voxel is the mean of up to binning^3 voxels of the file.
    int binning = 1;
    // The file's Hounsfield units were converted to attenuation relative to water, in
    // thousandths (see SliceFeed).
    bool ctConverted = false;
    // The conversion was chosen because the values were recognised as CT numbers.
    bool ctRecognised = false;
    // Loaded by the .dat rules (CubeRule::PowerOfTwoWhole): the automatic choices are
    // the ones a .dat volume has always been shown with.
    bool datVolume = false;
    // For the user: what of the file was left out or changed; empty when nothing was.
    std::string note;

    // True when some axis's spacing differs from the pixel size.
    bool IsScaled() const noexcept;
    // True when view axes are file axes and one pixel is one voxel: the .dat case.
    bool IsPlain() const noexcept { return !placement && !IsScaled(); }
    // The step in cube index per image pixel along the unit view-axis direction `d`.
    Vec3 SpectrumStep(const Vec3& d) const noexcept;
    // s_x s_y s_z / p^3, times |det| of the unit directions when the axes are not at
    // right angles: what the spectrum is scaled by beyond 1 / N^3.
    double DensityFactor() const noexcept;
};

// The cells, along each file axis, by which a volume of `extent` voxels placed by
// `placement` is moved beyond its padding offset (see VolumeGeometry).
std::array<double, 3> CentringShift(const std::array<int, 3>& extent,
                                    const Placement& placement) noexcept;

// For the user, when the shape's axes are not at right angles: the angles between them,
// e.g. "its axes are not at right angles (y to z 70.0 degrees); shown in their true geometry".
// Empty for perpendicular axes and for volumes without orientation.
std::string ObliqueAxesNote(const VolumeShape& shape);

// The placement of an oriented volume (see VolumeGeometry); absent when the shape
// states no orientation. The directions are unit vectors, at right angles or not.
std::optional<Placement> FrontalPlacement(const VolumeShape& shape);

// The image pixel size for voxels of `spacing`: the smallest spacing. Finer pixels would
// sample the spectrum between its cells along that axis, which shows the volume's
// periodic copies beside it; coarser ones would waste the finest axis.
double PixelSize(const std::array<double, 3>& spacing) noexcept;

// The longest physical side of `extent` voxels of `spacing`, in pixels of PixelSize,
// rounded up; the largest extent when the spacings are equal. Requires spacings > 0.
std::int64_t LongestSideInPixels(const std::array<std::int64_t, 3>& extent,
                                 const std::array<double, 3>& spacing) noexcept;

// The cube edge for `extent` voxels of `spacing`: the smallest even edge with no prime
// factor above 7 (SmoothEvenEdge) not below LongestSideInPixels. The N-pixel image then
// spans every side of the volume, which would otherwise wrap around into the picture.
// Requires spacings > 0 and LongestSideInPixels <= 2^30.
int PhysicalEdge(const std::array<std::int64_t, 3>& extent,
                 const std::array<double, 3>& spacing) noexcept;
