/*
 * Computes slow reference results straight from the definitions. The projection samples the
 * renderer's slice and applies a centred backward DFT along one axis and then the other, leaving
 * the renderer untouched. The spectrum instead places the voxels in the renderer's own buffer,
 * runs its shift and transform steps there and returns a copy.
 */
#include "tests/support/PlainProjection.h"

#include "renderer/CubeEdge.h"
#include "tests/support/PlainSampling.h"

#include <complex>
#include <cstring>
#include <numbers>

std::vector<double> PlainProjection(const CSpectrumRenderer& renderer) {
    const int n = renderer.m_imageWidth;
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::complex<double>> slice(size * size);
    PlainSampleSlice(renderer, [&](int i, int j, double re, double im) {
        // The first index i picks the row here, so i is the slow axis of the slice and of the
        // returned image. The width serves for both edges, so the view must be square.
        slice[static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j)] = {re, im};
    });
    // Swap, backward DFT, swap: out(m) = sum over k of s(k) e^{+2 pi i (k - n/2)(m - n/2) / n}
    // along each axis.
    const int h = n / 2;
    auto pass = [n, h, size](std::vector<std::complex<double>>& data, bool alongRows) {
        std::vector<std::complex<double>> out(data.size());
        for (std::size_t line = 0; line < size; ++line) {
            for (int m = 0; m < n; ++m) {
                std::complex<double> sum = 0.0;
                for (int k = 0; k < n; ++k) {
                    // Subtracting h from both indices does the work of the two swaps when n is
                    // even. For n = 8, k = 5, m = 6 the angle is 2 pi * 1 * 2 / 8 = pi / 2, a
                    // factor of i. No 1/n scaling is applied.
                    const double angle = 2.0 * std::numbers::pi * (k - h) * (m - h) / n;
                    const auto kk = static_cast<std::size_t>(k);
                    sum += data[alongRows ? line * size + kk : kk * size + line] *
                           std::polar(1.0, angle);
                }
                const auto mm = static_cast<std::size_t>(m);
                // Every output needs the whole input line, so results go to a separate buffer and
                // replace the data only after the pass.
                out[alongRows ? line * size + mm : mm * size + line] = sum;
            }
        }
        data = std::move(out);
    };
    pass(slice, true);
    pass(slice, false);
    std::vector<double> real(slice.size());
    for (std::size_t k = 0; k < slice.size(); ++k) {
        real[k] = slice[k].real();
    }
    return real;
}

std::vector<Complex> PlainSpectrum(CSpectrumRenderer& renderer, int dimX, int dimY, int dimZ,
                                   const std::function<float(int x, int y, int z)>& voxel) {
    CSpectrumRenderer& r = renderer;
    const auto n = static_cast<std::size_t>(r.m_nx);
    // The loop below sets only the real parts of cells that hold a voxel; the padding and all
    // imaginary parts rely on this clearing.
    std::memset(static_cast<void*>(r.m_spectrum.get()), 0, r.m_spectrum.size() * sizeof(Complex));
    const int ox = PaddingOffset(r.m_nx, dimX);
    const int oy = PaddingOffset(r.m_ny, dimY);
    const int oz = PaddingOffset(r.m_nz, dimZ);
    for (int z = 0; z < dimZ; ++z) {
        for (int y = 0; y < dimY; ++y) {
            for (int x = 0; x < dimX; ++x) {
                // Here z is fastest and x slowest, and m_nx serves as the edge of all axes, so the
                // buffer must be a cube. With n = 4, cell (1, 2, 3) is (1 * 4 + 2) * 4 + 3 = 27.
                const std::size_t at =
                    (static_cast<std::size_t>(x + ox) * n + static_cast<std::size_t>(y + oy)) * n +
                    static_cast<std::size_t>(z + oz);
                r.m_spectrum[at].re = voxel(x, y, z);
            }
        }
    }
    r.ShiftVolume();
    r.TransformVolume();
    r.ShiftVolume();
    return std::vector<Complex>(r.m_spectrum.get(), r.m_spectrum.get() + r.m_spectrum.size());
}
