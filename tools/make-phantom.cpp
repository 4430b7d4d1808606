// Writes a 3-D head phantom (a Shepp-Logan-style set of ellipsoids), in one of two forms:
//
//   make-phantom SIZE OUT.dat      a SIZE x SIZE x SIZE .dat volume (three little-endian
//                                  int16 extents, then int16 voxels with x fastest), each
//                                  voxel the phantom's value at its centre; SIZE 1 to 512
//   make-phantom SIZE OUT.nii.gz   the same head as a scanner would store it: a gzipped
//                                  NIfTI-1 of SIZE x SIZE x SIZE/2 int16 voxels of
//                                  1 x 1 x 2 mm, placed in patient space (x toward the
//                                  patient's left, y anterior, z superior); SIZE even, 2 to
//                                  512
//
// The NIfTI's voxels are anti-aliased, as a scanner's are: each is the mean of the
// phantom over the voxel, from 4 samples per millimetre along every axis. Only voxels
// that an ellipsoid's surface may cross are sampled: |M (p - c)|, with M scaling the
// ellipsoid to the unit ball, changes by at most max(1/a, 1/b, 1/c) per unit of
// distance, so a voxel whose centre lies further than that times its half diagonal from
// the surface lies wholly inside or outside.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <zlib.h>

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

// |M (p - c)| for the ellipsoid: at most 1 inside it.
double ScaledRadius(const Ellipsoid& e, double x, double y, double z) {
    const double phi = e.phiDegrees * 3.14159265358979323846 / 180.0;
    const double dx = x - e.x0;
    const double dy = y - e.y0;
    const double rx = dx * std::cos(phi) + dy * std::sin(phi);
    const double ry = -dx * std::sin(phi) + dy * std::cos(phi);
    const double rz = z - e.z0;
    return std::sqrt((rx * rx) / (e.a * e.a) + (ry * ry) / (e.b * e.b) + (rz * rz) / (e.c * e.c));
}

std::int16_t Voxel(int size, int ix, int iy, int iz) {
    auto coordinate = [size](int i) { return (2.0 * i + 1.0) / size - 1.0; };
    const double x = coordinate(ix);
    const double y = coordinate(iy);
    const double z = coordinate(iz);
    double value = 0.0;
    for (const Ellipsoid& e : kHead) {
        if (ScaledRadius(e, x, y, z) <= 1.0) {
            value += e.intensity;
        }
    }
    return static_cast<std::int16_t>(std::lround(value));
}

// The phantom's mean over the box centred on (x, y, z) with half sides (hx, hy, hz),
// from samples[a] samples along each axis, in units of the half edge.
std::int16_t MeanVoxel(double x, double y, double z, const double (&half)[3],
                       const int (&samples)[3]) {
    const double halfDiagonal =
        std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    double value = 0.0;
    for (const Ellipsoid& e : kHead) {
        const double margin = halfDiagonal / std::min({e.a, e.b, e.c});
        const double radius = ScaledRadius(e, x, y, z);
        if (radius <= 1.0 - margin) {
            value += e.intensity;
            continue;
        }
        if (radius > 1.0 + margin) {
            continue;
        }
        int inside = 0;
        for (int k = 0; k < samples[2]; ++k) {
            const double sz = z + half[2] * ((2.0 * k + 1.0) / samples[2] - 1.0);
            for (int j = 0; j < samples[1]; ++j) {
                const double sy = y + half[1] * ((2.0 * j + 1.0) / samples[1] - 1.0);
                for (int i = 0; i < samples[0]; ++i) {
                    const double sx = x + half[0] * ((2.0 * i + 1.0) / samples[0] - 1.0);
                    inside += ScaledRadius(e, sx, sy, sz) <= 1.0 ? 1 : 0;
                }
            }
        }
        value += e.intensity * inside / (samples[0] * samples[1] * samples[2]);
    }
    return static_cast<std::int16_t>(std::lround(value));
}

void PutInt16(std::vector<char>& out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<char>(bits & 0xFF));
    out.push_back(static_cast<char>(bits >> 8));
}

// NIfTI-1's 348-byte header, little-endian, then the four bytes of an empty extension.
std::vector<char> NiftiHeader(const int (&extent)[3], const double (&spacing)[3]) {
    std::vector<char> header(352, 0);
    auto put32 = [&header](std::size_t at, std::uint32_t bits) {
        for (int b = 0; b < 4; ++b) {
            header[at + static_cast<std::size_t>(b)] = static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
    };
    auto putInt16 = [&header](std::size_t at, int value) {
        const auto bits = static_cast<std::uint16_t>(value);
        header[at] = static_cast<char>(bits & 0xFF);
        header[at + 1] = static_cast<char>(bits >> 8);
    };
    auto putFloat = [&put32](std::size_t at, double value) {
        const auto single = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        put32(at, bits);
    };
    put32(0, 348);   // sizeof_hdr
    putInt16(40, 3); // dim[0]: three dimensions
    for (int a = 0; a < 3; ++a) {
        putInt16(42 + 2 * static_cast<std::size_t>(a), extent[a]);
        putFloat(80 + 4 * static_cast<std::size_t>(a), spacing[a]); // pixdim[1..3]
    }
    for (std::size_t d = 4; d < 8; ++d) {
        putInt16(40 + 2 * d, 1);
    }
    putInt16(70, 4);      // datatype: int16
    putInt16(72, 16);     // bitpix
    putFloat(76, 1.0);    // pixdim[0], qfac
    putFloat(108, 352.0); // vox_offset
    putFloat(112, 1.0);   // scl_slope
    header[123] = 2;      // xyzt_units: millimetres
    const char description[] = "Orvane head phantom";
    std::memcpy(header.data() + 148, description, sizeof description);
    putInt16(254, 1); // sform_code: scanner coordinates
    // RAS rows: x toward the patient's left is -R; the centre of the volume at 0.
    const double rows[3][4] = {
        {-spacing[0], 0.0, 0.0, spacing[0] * (extent[0] - 1) / 2.0},
        {0.0, spacing[1], 0.0, -spacing[1] * (extent[1] - 1) / 2.0},
        {0.0, 0.0, spacing[2], -spacing[2] * (extent[2] - 1) / 2.0},
    };
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            putFloat(280 + 16 * r + 4 * c, rows[r][c]);
        }
    }
    std::memcpy(header.data() + 344, "n+1", 4);
    return header;
}

int WriteDat(int size, const std::string& path) {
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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make-phantom: cannot write \"" << path << "\"\n";
        return 1;
    }
    return 0;
}

int WriteNifti(int size, const std::string& path) {
    const int extent[3] = {size, size, size / 2};
    const double spacing[3] = {1.0, 1.0, 2.0};
    constexpr int kSamplesPerMillimetre = 4;
    const int samples[3] = {kSamplesPerMillimetre * 1, kSamplesPerMillimetre * 1,
                            kSamplesPerMillimetre * 2};
    std::vector<char> bytes = NiftiHeader(extent, spacing);
    bytes.reserve(bytes.size() + 2 * static_cast<std::size_t>(extent[0]) * extent[1] * extent[2]);
    // The head spans -1 to 1 along every axis, as in the .dat form.
    const double half[3] = {1.0 / extent[0], 1.0 / extent[1], 1.0 / extent[2]};
    for (int z = 0; z < extent[2]; ++z) {
        for (int y = 0; y < extent[1]; ++y) {
            for (int x = 0; x < extent[0]; ++x) {
                PutInt16(bytes,
                         MeanVoxel((2.0 * x + 1.0) * half[0] - 1.0, (2.0 * y + 1.0) * half[1] - 1.0,
                                   (2.0 * z + 1.0) * half[2] - 1.0, half, samples));
            }
        }
    }
    gzFile out = gzopen(path.c_str(), "wb6");
    bool good = out != nullptr;
    if (good) {
        good = gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) ==
               static_cast<int>(bytes.size());
        good = gzclose(out) == Z_OK && good;
    }
    if (!good) {
        std::cerr << "make-phantom: cannot write \"" << path << "\"\n";
        return 1;
    }
    return 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make-phantom SIZE OUT.dat | make-phantom SIZE OUT.nii.gz\n";
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const std::string path = argv[2];
    const bool nifti = EndsWith(path, ".nii.gz");
    if (size < 1 || size > 512 || (nifti && (size < 2 || size % 2 != 0))) {
        std::cerr << "make-phantom: SIZE must be " << (nifti ? "even, 2" : "1") << " to 512, not "
                  << argv[1] << "\n";
        return 2;
    }
    return nifti ? WriteNifti(size, path) : WriteDat(size, path);
}
