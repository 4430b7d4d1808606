// The quality load, in three steps as gridding does it:
//  1. every voxel is divided by the kernel's Fourier transform at its offset from the
//     phase origin (three 1-D tables, the transform being separable) and by n^3, and
//     placed into the m-cube at that offset taken modulo m, so that the transform's
//     phases are measured from the origin without any shift;
//  2. each z-plane is transformed real-to-complex in 2-D as soon as it is filled, in
//     place while it is still in cache (planes without data are zero and stay so);
//  3. the complex transforms along z run on blocks of columns gathered into scratch.
// The cube is stored as z-planes of y-rows of m/2 + 1 complex x-frequencies, the file's
// own order, so the file is read once, front to back.
//
// Sampling: position q = (m / width) (s u + j v) on the m-grid, per axis the floor
// cell and the three beside it (indices modulo m), weights from the kernel table; the
// taps whose x frequency falls in the half not kept read the conjugate of the mirror
// cell. Each sample is a fixed sum, so the slice does not depend on the thread count.
// Where the steps are scaled by a coarse voxel spacing, the slice reaches past that
// axis's Nyquist limit; the taps there would wrap around the m-cube onto the band's
// other side, and such samples are 0 instead, as in the fast sampler.

#include "renderer/QualitySpectrum.h"

#include "renderer/BandLimit.h"
#include "renderer/support/HugePages.h"
#include "renderer/support/StreamingStore.h"
#include "renderer/CubeEdge.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace {

// Sixteen slices per read: long sequential reads, and work for every thread.
constexpr int kChunkSlices = 16;
// Four cache lines per row of a gathered block of z-columns.
constexpr int kColumnBlock = 32;
constexpr int kSampleTile = 16;

// The taps of one sample: per axis the four cells (x cells folded into the half kept,
// with a flag for those mirrored; y and z cells as offsets, direct and mirrored) and
// the weights.
struct QualityTaps {
    std::size_t cellX[kQualityTaps];
    bool mirroredX[kQualityTaps];
    bool anyMirrored;
    std::size_t plus[2][kQualityTaps];
    std::size_t minus[2][kQualityTaps];
    float w[3][kQualityTaps];
};

// exp(-2 pi i f shift / m) for every index of an m-grid axis, f the index's signed
// frequency: the phases that move the volume by `shift` voxels.
std::vector<std::complex<double>> ShiftPhases(int m, double shift) {
    std::vector<std::complex<double>> phases(static_cast<std::size_t>(m));
    for (int index = 0; index < m; ++index) {
        const int frequency = index < m / 2 ? index : index - m;
        phases[static_cast<std::size_t>(index)] =
            std::polar(1.0, -2.0 * M_PI * frequency * shift / m);
    }
    return phases;
}

int Wrap(int value, int m) noexcept {
    const int r = value % m;
    return r < 0 ? r + m : r;
}

std::size_t RoundUp(std::size_t value, std::size_t multiple) noexcept {
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

std::size_t QualitySpectrum::Bytes(int n) noexcept {
    const auto m = static_cast<std::size_t>(QualityEdge(n));
    return m * RoundUp(m * (m / 2 + 1), kColumnBlock) * sizeof(Complex);
}

void QualitySpectrum::Release() noexcept {
    m_cube.Release();
    m_planePlan.Reset();
    m_columns.Reset();
    m_n = m_m = 0;
    m_planeStride = 0;
}

void QualitySpectrum::Plan(WorkerPool& pool) {
    AlignedArray<Complex> plane;
    plane.Allocate(m_planeStride);
    m_planePlan = FftPlan::RealForwardPlane2D(m_m, m_m, plane.get(), PlanRigour::Measure);
    m_columns.Plan(m_m, kColumnBlock, FftDirection::Forward, PlanRigour::Measure);
    m_columns.Reserve(pool.ThreadCount());
}

void QualitySpectrum::Load(int n, const std::array<int, 3>& extent, const SliceReader& read,
                           WorkerPool& pool, double density, const std::array<double, 3>& shift) {
    Release();
    try {
        const int m = QualityEdge(n);
        const auto mm = static_cast<std::size_t>(m);
        m_planeStride = RoundUp(mm * (mm / 2 + 1), kColumnBlock);
        m_cube.Allocate(mm * m_planeStride);
        AdviseHugePages(m_cube.get(), m_cube.size() * sizeof(Complex));
        m_n = n;
        m_m = m;
        Plan(pool);

        const double volumeScale = density / (static_cast<double>(n) * n * n);
        for (int axis = 0; axis < 3; ++axis) {
            const auto a = static_cast<std::size_t>(axis);
            m_origin[a] = PaddingOffset(n, extent[a]) - n / 2;
            m_deapodise[a].resize(static_cast<std::size_t>(extent[a]));
            for (int d = 0; d < extent[a]; ++d) {
                const double factor = (axis == 0 ? volumeScale : 1.0) /
                                      QualityKernelTransform(m_origin[a] + d + shift[a], m);
                m_deapodise[a][static_cast<std::size_t>(d)] = static_cast<float>(factor);
            }
        }

        // Planes without data: zero, in one pass spread over the workers.
        std::vector<bool> hasData(mm, false);
        for (int z = 0; z < extent[2]; ++z) {
            hasData[static_cast<std::size_t>(Wrap(m_origin[2] + z, m))] = true;
        }
        pool.ForEach(mm, [&](std::size_t plane, int) {
            if (!hasData[plane]) {
                StreamZero(m_cube.get() + plane * m_planeStride, m_planeStride);
                StreamFence();
            }
        });

        const std::size_t slice =
            static_cast<std::size_t>(extent[0]) * static_cast<std::size_t>(extent[1]);
        std::vector<float> chunk(slice *
                                 static_cast<std::size_t>(std::min(kChunkSlices, extent[2])));
        for (int z0 = 0; z0 < extent[2]; z0 += kChunkSlices) {
            const int count = std::min(kChunkSlices, extent[2] - z0);
            read(chunk.data(), count);
            FillAndTransformSlices(chunk.data(), z0, count, extent, pool);
        }

        Complex* cube = m_cube.get();
        const std::size_t plane = m_planeStride;
        const bool shifted = shift[0] != 0.0 || shift[1] != 0.0 || shift[2] != 0.0;
        const std::array<std::vector<std::complex<double>>, 3> phases =
            shifted ? std::array<std::vector<std::complex<double>>, 3>{ShiftPhases(m, shift[0]),
                                                                       ShiftPhases(m, shift[1]),
                                                                       ShiftPhases(m, shift[2])}
                    : std::array<std::vector<std::complex<double>>, 3>{};
        const std::size_t rowLength = RowLength();
        const std::size_t cells = mm * rowLength;
        pool.ForEach(plane / kColumnBlock, [&](std::size_t item, int worker) {
            m_columns.Run(cube + item * kColumnBlock, plane, worker, true,
                          [&](std::size_t z, std::size_t offset, const Complex& value) {
                              const std::size_t cell = item * kColumnBlock + offset;
                              if (!shifted || cell >= cells) {
                                  return value;
                              }
                              const std::complex<double> moved =
                                  std::complex<double>(value.re, value.im) *
                                  (phases[0][cell % rowLength] * phases[1][cell / rowLength]) *
                                  phases[2][z];
                              return Complex{static_cast<float>(moved.real()),
                                             static_cast<float>(moved.imag())};
                          });
            StreamFence();
        });
    } catch (...) {
        Release();
        throw;
    }
}

void QualitySpectrum::FillAndTransformSlices(const float* slices, int firstZ, int count,
                                             const std::array<int, 3>& extent, WorkerPool& pool) {
    const int m = m_m;
    const std::size_t rowFloats = 2 * RowLength();
    const auto dimX = static_cast<std::size_t>(extent[0]);
    const int dimY = extent[1];
    const std::size_t slice = dimX * static_cast<std::size_t>(dimY);
    // Where each data voxel's x lands in a row, and the run of zeros between the data's
    // two wrapped pieces.
    std::vector<std::size_t> columnOf(dimX);
    for (std::size_t x = 0; x < dimX; ++x) {
        columnOf[x] = static_cast<std::size_t>(Wrap(m_origin[0] + static_cast<int>(x), m));
    }
    pool.ForEach(static_cast<std::size_t>(count), [&](std::size_t item, int) {
        const int z = firstZ + static_cast<int>(item);
        const float zFactor = m_deapodise[2][static_cast<std::size_t>(z)];
        Complex* plane =
            m_cube.get() + static_cast<std::size_t>(Wrap(m_origin[2] + z, m)) * m_planeStride;
        auto* floats = reinterpret_cast<float*>(plane);
        std::memset(plane, 0, m_planeStride * sizeof(Complex));
        const float* in = slices + item * slice;
        for (int y = 0; y < dimY; ++y) {
            const float factor = zFactor * m_deapodise[1][static_cast<std::size_t>(y)];
            float* row = floats + static_cast<std::size_t>(Wrap(m_origin[1] + y, m)) * rowFloats;
            const float* voxels = in + static_cast<std::size_t>(y) * dimX;
            for (std::size_t x = 0; x < dimX; ++x) {
                row[columnOf[x]] = voxels[x] * factor * m_deapodise[0][x];
            }
        }
        m_planePlan.ExecuteRealForward(plane);
    });
}

Complex QualitySpectrum::At(int kx, int ky, int kz) const noexcept {
    const int m = m_m;
    int x = Wrap(kx, m);
    int y = Wrap(ky, m);
    int z = Wrap(kz, m);
    const bool mirrored = x > m / 2;
    if (mirrored) {
        x = m - x;
        y = Wrap(-y, m);
        z = Wrap(-z, m);
    }
    const Complex value =
        m_cube[static_cast<std::size_t>(z) * m_planeStride +
               static_cast<std::size_t>(y) * RowLength() + static_cast<std::size_t>(x)];
    return mirrored ? Complex{value.re, -value.im} : value;
}

void QualitySpectrum::SampleHalfSlice(const Vec3& u, const Vec3& v, int width, float gain,
                                      Complex* half, std::size_t rowStride, WorkerPool& pool,
                                      bool bandLimited) const {
    const int m = m_m;
    const std::size_t rowLength = RowLength();
    const std::size_t planeStride = m_planeStride;
    const Complex* cube = m_cube.get();
    const float toGrid = static_cast<float>(m) / static_cast<float>(width);
    const float step[2][3] = {
        {u.x * toGrid, u.y * toGrid, u.z * toGrid},
        {v.x * toGrid, v.y * toGrid, v.z * toGrid},
    };
    const int rows = width / 2 + 1;
    const float zeroFrequency = 0.5f * static_cast<float>(m);

    // Where the taps of slice frequency (s, r) lie and what they weigh.
    auto locate = [&](int s, int r) {
        const auto fs = static_cast<float>(s);
        const auto fj = static_cast<float>(r);
        QualityTaps taps;
        for (int axis = 0; axis < 3; ++axis) {
            const float q = fs * step[0][axis] + fj * step[1][axis];
            const float below = std::floor(q);
            const int first = static_cast<int>(below) - kTapsBelow;
            m_weights.Get(q - below, taps.w[axis]);
            if (bandLimited && !WithinBand(q + zeroFrequency, m)) {
                std::fill(std::begin(taps.w[axis]), std::end(taps.w[axis]), 0.0f);
            }
            // One remainder per axis; the taps after the first step on and wrap at m.
            int cell = Wrap(first, m);
            for (int k = 0; k < kQualityTaps; ++k) {
                if (k > 0 && ++cell == m) {
                    cell = 0;
                }
                if (axis == 0) {
                    taps.mirroredX[k] = cell > m / 2;
                    taps.cellX[k] = static_cast<std::size_t>(taps.mirroredX[k] ? m - cell : cell);
                } else {
                    const std::size_t stride = axis == 1 ? rowLength : planeStride;
                    taps.plus[axis - 1][k] = static_cast<std::size_t>(cell) * stride;
                    taps.minus[axis - 1][k] =
                        static_cast<std::size_t>(cell == 0 ? 0 : m - cell) * stride;
                }
            }
        }
        taps.anyMirrored = false;
        for (const bool mirrored : taps.mirroredX) {
            taps.anyMirrored = taps.anyMirrored || mirrored;
        }
        return taps;
    };
    // Asks memory for the rows of x taps ahead of sum (the usual case of no mirrored tap).
    auto prefetch = [&](const QualityTaps& taps) {
        if (taps.anyMirrored) {
            return;
        }
        for (int c = 0; c < kQualityTaps; ++c) {
            for (int b = 0; b < kQualityTaps; ++b) {
                const Complex* row = cube + taps.plus[1][c] + taps.plus[0][b] + taps.cellX[0];
                __builtin_prefetch(row);
            }
        }
    };
    // The spectrum at the taps: along x first, then weighted by y and z. Away from x
    // frequency 0 no tap is mirrored, and the x taps are four neighbouring cells.
    auto sum = [&](const QualityTaps& taps) {
        const auto& w = taps.w;
        float re = 0.0f;
        float im = 0.0f;
        for (int c = 0; c < kQualityTaps; ++c) {
            for (int b = 0; b < kQualityTaps; ++b) {
                float rowRe = 0.0f;
                float rowIm = 0.0f;
                if (!taps.anyMirrored) {
                    const Complex* row = cube + taps.plus[1][c] + taps.plus[0][b] + taps.cellX[0];
                    for (int a = 0; a < kQualityTaps; ++a) {
                        rowRe += w[0][a] * row[a].re;
                        rowIm += w[0][a] * row[a].im;
                    }
                } else {
                    const Complex* direct = cube + taps.plus[1][c] + taps.plus[0][b];
                    const Complex* mirror = cube + taps.minus[1][c] + taps.minus[0][b];
                    for (int a = 0; a < kQualityTaps; ++a) {
                        const bool mirrored = taps.mirroredX[a];
                        const Complex& value =
                            mirrored ? mirror[taps.cellX[a]] : direct[taps.cellX[a]];
                        rowRe += w[0][a] * value.re;
                        rowIm += w[0][a] * (mirrored ? -value.im : value.im);
                    }
                }
                const float wzy = w[2][c] * w[1][b];
                re += wzy * rowRe;
                im += wzy * rowIm;
            }
        }
        return std::complex<float>(re, im);
    };
    auto interpolate = [&](int s, int r) { return sum(locate(s, r)); };
    // The real image is the transform of the slice made Hermitian, sample (s, r) being
    // the mean of itself and the conjugate of (-s, -r), as the real part of a full
    // complex slice with s, r in -width/2 .. width/2-1 has it. In the half kept that
    // differs from the sample alone only on an even slice's edges, where -width/2 and
    // +width/2 are one frequency: the row s = -width/2, the column r = width/2 (standing
    // for -width/2) and their corner.
    const int nyquist = width % 2 == 0 ? width / 2 : width;
    auto sliceIndex = [&](int i) { return i < (width + 1) / 2 ? i : i - width; };
    // Element (i, j), whose own taps (frequency (s, j)) are `taps`.
    auto sample = [&](int i, int j, const QualityTaps& taps) {
        const int s = sliceIndex(i);
        std::complex<float> value;
        if (i == nyquist && j == nyquist) {
            value = 0.5f * (interpolate(s, -j) + interpolate(-s, j));
        } else if (i == nyquist) {
            value = 0.5f * (sum(taps) + interpolate(-s, j));
        } else if (j == nyquist) {
            value = 0.5f * (sum(taps) + interpolate(s, -j));
        } else {
            value = sum(taps);
        }
        const float factor = ((i + j) & 1) != 0 ? -gain : gain;
        half[static_cast<std::size_t>(i) * rowStride + static_cast<std::size_t>(j)] =
            Complex{factor * value.real(), factor * value.imag()};
    };

    // Tiles of 16 x 16 samples: neighbouring samples share most of their cells.
    const int tilesAcross = (width + kSampleTile - 1) / kSampleTile;
    const int tilesDown = (rows + kSampleTile - 1) / kSampleTile;
    pool.ForEach(
        static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesDown),
        [&](std::size_t item, int) {
            const int i0 = static_cast<int>(item) % tilesAcross * kSampleTile;
            const int j0 = static_cast<int>(item) / tilesAcross * kSampleTile;
            const int i1 = std::min(width, i0 + kSampleTile);
            const int j1 = std::min(rows, j0 + kSampleTile);
            // The taps of the tile's next line of i are located and asked for while
            // the current line is summed.
            QualityTaps lines[2][kSampleTile];
            auto request = [&](int i) {
                QualityTaps* line = lines[(i - i0) & 1];
                for (int j = j0; j < j1; ++j) {
                    line[j - j0] = locate(sliceIndex(i), j);
                    prefetch(line[j - j0]);
                }
            };
            request(i0);
            for (int i = i0; i < i1; ++i) {
                if (i + 1 < i1) {
                    request(i + 1);
                }
                const QualityTaps* line = lines[(i - i0) & 1];
                for (int j = j0; j < j1; ++j) {
                    sample(i, j, line[j - j0]);
                }
                if (j1 == rows) {
                    for (std::size_t j = static_cast<std::size_t>(rows); j < rowStride; ++j) {
                        half[static_cast<std::size_t>(i) * rowStride + j] = Complex{0.0f, 0.0f};
                    }
                }
            }
        });
}
