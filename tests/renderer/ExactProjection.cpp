/*
 * Computes a reference image straight from the definition, without interpolation or a fast
 * transform. VoxelVolume samples the voxel function once into an array and finds the power-of-two
 * edge n, from which the voxel offsets and the final scale follow. ExactProjection sums those
 * voxels into a w x w slice of the spectrum, then turns the slice into pixels with two
 * one-dimensional inverse passes. Both stages must use the same signed frequencies and the same
 * centre, or the image would be shifted or wrong.
 */
#include "tests/renderer/ExactProjection.h"

#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

VoxelVolume::VoxelVolume(int x, int y, int z, VoxelFunction function)
    : dimX(x), dimY(y), dimZ(z), voxel(std::move(function)) {
    // The smallest power of two that holds every extent: 40 x 3 x 9 gives 64, and 1 x 1 x 1 stays
    // at 1.
    n = 1;
    while (n < dimX || n < dimY || n < dimZ) {
        n *= 2;
    }
    values.resize(static_cast<std::size_t>(dimX) * dimY * dimZ);
    for (int k = 0; k < dimZ; ++k)
        for (int j = 0; j < dimY; ++j)
            for (int i = 0; i < dimX; ++i)
                values[(static_cast<std::size_t>(k) * dimY + j) * dimX + i] = voxel(i, j, k);
}

double VoxelVolume::At(int x, int y, int z) const {
    return values[(static_cast<std::size_t>(z) * dimY + y) * dimX + x];
}

double VoxelVolume::Sum() const {
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    return sum;
}

std::vector<double> ExactProjection(const VoxelVolume& volume, const Vec3& u, const Vec3& v,
                                    int width) {
    using C = std::complex<double>;
    const int w = width;
    // The slice: F(k) = sum f(y) exp(-2 pi i k.y), k = (s u + r v) / width, in natural
    // order s, r = 0 .. w-1 standing for s - w where s >= w/2.
    std::vector<C> slice(static_cast<std::size_t>(w) * w);
    std::vector<C> ex(static_cast<std::size_t>(volume.dimX));
    std::vector<C> ey(static_cast<std::size_t>(volume.dimY));
    std::vector<C> ez(static_cast<std::size_t>(volume.dimZ));
    // The upper half of the indices stands for negative frequencies: w = 4 gives 0, 1, -2, -1 and
    // w = 5 gives 0, 1, 2, -2, -1.
    auto signedIndex = [w](int index) { return index < (w + 1) / 2 ? index : index - w; };
    for (int a = 0; a < w; ++a) {
        for (int b = 0; b < w; ++b) {
            const double s = signedIndex(a);
            const double r = signedIndex(b);
            const double kx = (s * u.x + r * v.x) / w;
            const double ky = (s * u.y + r * v.y) / w;
            const double kz = (s * u.z + r * v.z) / w;
            // The exponential of a sum is a product, so one table per axis replaces an exponential
            // for each voxel.
            for (int x = 0; x < volume.dimX; ++x)
                ex[static_cast<std::size_t>(x)] =
                    std::polar(1.0, -2 * kPi * kx * volume.OffsetX(x));
            for (int y = 0; y < volume.dimY; ++y)
                ey[static_cast<std::size_t>(y)] =
                    std::polar(1.0, -2 * kPi * ky * volume.OffsetY(y));
            for (int z = 0; z < volume.dimZ; ++z)
                ez[static_cast<std::size_t>(z)] =
                    std::polar(1.0, -2 * kPi * kz * volume.OffsetZ(z));
            C total = 0.0;
            for (int z = 0; z < volume.dimZ; ++z) {
                // Each row is summed over x before its y factor is applied, and each plane before
                // its z factor, which leaves one complex product per row and per plane outside the
                // inner loop.
                C plane = 0.0;
                for (int y = 0; y < volume.dimY; ++y) {
                    C row = 0.0;
                    const double* values =
                        volume.values.data() + (static_cast<std::size_t>(z) * volume.dimY + y) *
                                                   static_cast<std::size_t>(volume.dimX);
                    for (int x = 0; x < volume.dimX; ++x) {
                        row += values[x] * ex[static_cast<std::size_t>(x)];
                    }
                    plane += row * ey[static_cast<std::size_t>(y)];
                }
                total += plane * ez[static_cast<std::size_t>(z)];
            }
            slice[static_cast<std::size_t>(a) * w + b] = total;
        }
    }
    // Pixel (i, j) at offset (i - w/2, j - w/2): two passes of the inverse DFT.
    std::vector<C> twiddle(static_cast<std::size_t>(w) * w);
    // Pixel w / 2 has phase 0 for every frequency, so the centre voxel lands there; for w = 4 the
    // pixel offsets are -2 to 1.
    const int centre = w / 2;
    for (int p = 0; p < w; ++p)
        for (int a = 0; a < w; ++a)
            twiddle[static_cast<std::size_t>(p) * w + a] =
                std::polar(1.0, 2 * kPi * signedIndex(a) * (p - centre) / static_cast<double>(w));
    // The first pass sums over b for each pixel row j, the second over a for each column i. That
    // takes about 2 w^3 products instead of w^4.
    std::vector<C> half(static_cast<std::size_t>(w) * w);
    for (int a = 0; a < w; ++a)
        for (int j = 0; j < w; ++j) {
            C sum = 0.0;
            for (int b = 0; b < w; ++b)
                sum += slice[static_cast<std::size_t>(a) * w + b] *
                       twiddle[static_cast<std::size_t>(j) * w + b];
            half[static_cast<std::size_t>(a) * w + j] = sum;
        }
    // The scale reduces to 1 / (n w^2): 1 / w^2 normalises the inverse DFT and 1 / n is the
    // renderer's scale.
    const double n = volume.n;
    const double scale = (n * n) / (static_cast<double>(w) * w) / (n * n * n);
    std::vector<double> image(static_cast<std::size_t>(w) * w);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < w; ++j) {
            C sum = 0.0;
            for (int a = 0; a < w; ++a)
                sum += half[static_cast<std::size_t>(a) * w + j] *
                       twiddle[static_cast<std::size_t>(i) * w + a];
            // For even w the frequency -w/2 has no positive partner, so an imaginary part can
            // remain even though the voxels are real; only the real part is the image.
            image[static_cast<std::size_t>(i) * w + j] = scale * sum.real();
        }
    return image;
}
