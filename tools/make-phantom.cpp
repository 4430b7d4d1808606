// Writes a 3-D head phantom (a Shepp-Logan-style set of ellipsoids) as a .dat volume:
// three little-endian int16 extents, then int16 voxels with x fastest.
//
//   make-phantom SIZE OUT.dat        a SIZE x SIZE x SIZE volume, SIZE 1 to 512

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Ellipsoid {
    double intensity;
    double a, b, c;    // semi-axes along x, y, z in units of the half edge
    double x0, y0, z0; // centre
    double phiDegrees; // turn about z
};

// Skull, brain, ventricles and small tumours; intensities in tenths of the skull's.
const Ellipsoid kHead[] = {
    {1000, 0.6900, 0.920, 0.810, 0.00, 0.000, 0.00, 0},
    {-800, 0.6624, 0.874, 0.780, 0.00, -0.0184, 0.00, 0},
    {-200, 0.1100, 0.310, 0.220, 0.22, 0.000, 0.00, -18},
    {-200, 0.1600, 0.410, 0.280, -0.22, 0.000, 0.00, 18},
    {100, 0.2100, 0.250, 0.410, 0.00, 0.350, -0.15, 0},
    {100, 0.0460, 0.046, 0.050, 0.00, 0.100, 0.25, 0},
    {100, 0.0460, 0.046, 0.050, 0.00, -0.100, 0.25, 0},
    {100, 0.0460, 0.023, 0.050, -0.08, -0.605, 0.00, 0},
    {100, 0.0230, 0.023, 0.020, 0.00, -0.606, 0.00, 0},
    {100, 0.0230, 0.046, 0.020, 0.06, -0.605, 0.00, 0},
};

std::int16_t Voxel(int size, int ix, int iy, int iz) {
    auto coordinate = [size](int i) { return (2.0 * i + 1.0) / size - 1.0; };
    const double x = coordinate(ix);
    const double y = coordinate(iy);
    const double z = coordinate(iz);
    double value = 0.0;
    for (const Ellipsoid& e : kHead) {
        const double phi = e.phiDegrees * 3.14159265358979323846 / 180.0;
        const double dx = x - e.x0;
        const double dy = y - e.y0;
        const double rx = dx * std::cos(phi) + dy * std::sin(phi);
        const double ry = -dx * std::sin(phi) + dy * std::cos(phi);
        const double rz = z - e.z0;
        if ((rx * rx) / (e.a * e.a) + (ry * ry) / (e.b * e.b) + (rz * rz) / (e.c * e.c) <= 1.0) {
            value += e.intensity;
        }
    }
    return static_cast<std::int16_t>(std::lround(value));
}

void PutInt16(std::vector<char>& out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<char>(bits & 0xFF));
    out.push_back(static_cast<char>(bits >> 8));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make-phantom SIZE OUT.dat\n";
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 1 || size > 512) {
        std::cerr << "make-phantom: SIZE must be 1 to 512, not " << argv[1] << "\n";
        return 2;
    }
    std::vector<char> bytes;
    bytes.reserve(6 + 2 * static_cast<std::size_t>(size) * size * size);
    for (int i = 0; i < 3; ++i) {
        PutInt16(bytes, static_cast<std::int16_t>(size));
    }
    for (int z = 0; z < size; ++z) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                PutInt16(bytes, Voxel(size, x, y, z));
            }
        }
    }
    const std::string path = argv[2];
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make-phantom: cannot write \"" << path << "\"\n";
        return 1;
    }
    return 0;
}
