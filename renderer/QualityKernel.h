#pragma once

#include <array>
#include <vector>

// The interpolation kernel of the quality mode and the padding it is paired with.
//
// The kernel is the "exponential of semicircle" phi(z) = exp(beta (sqrt(1 - (2z/w)^2) - 1))
// for |z| < w/2 cells of the padded spectrum, 0 outside. Sampling a spectrum with it
// multiplies the volume by phi's Fourier transform (the roll-off, divided out before the
// forward transform) and lets in the periodic copies of the volume attenuated by that
// transform one padded edge away; with an edge of 1.25 N and four taps the copies stay
// below the error budget.

inline constexpr int kQualityTaps = 4;
// Taps below the floor cell: the taps are cells floor - kTapsBelow ... of the sample.
inline constexpr int kTapsBelow = (kQualityTaps - 1) / 2;
// beta = 0.97 pi w (1 - 1 / (2 sigma)) for padding sigma = 1.25: the usual choice that
// balances the kernel's tail against the copies at this padding.
inline constexpr double kQualityBeta = 0.97 * 3.14159265358979323846 * kQualityTaps * 0.6;

// The padded edge for a power-of-two cube edge n >= 1: the smallest even number
// >= 1.25 n with no prime factor above 5 (640 for 512, 320 for 256, 80 for 64).
int QualityEdge(int n) noexcept;

// phi(z); 0 for |z| >= w/2.
double QualityKernel(double z) noexcept;

// phi's Fourier transform at a voxel offset t from the phase origin of a spectrum of
// edge m: the integral of phi(z) cos(2 pi z t / m) over the kernel's support.
double QualityKernelTransform(double t, int m) noexcept;

// The weights of a sample at fraction f (0 <= f < 1) past its floor cell c, for cells
// c - kTapsBelow onwards (c - 1 .. c + 2 for four taps): linear interpolation in a table of phi, so
// that a sample costs no exponential.
class QualityWeights {
public:
    QualityWeights();
    // Requires 0 <= fraction < 1 (a fraction of exactly 1 is clamped into the table).
    void Get(float fraction, float weights[kQualityTaps]) const noexcept {
        const float position = fraction * static_cast<float>(kSteps);
        int step = static_cast<int>(position);
        step = step < kSteps ? step : kSteps - 1;
        const float t = position - static_cast<float>(step);
        const std::array<float, kQualityTaps>& low = m_table[static_cast<std::size_t>(step)];
        const std::array<float, kQualityTaps>& high = m_table[static_cast<std::size_t>(step) + 1];
        for (int k = 0; k < kQualityTaps; ++k) {
            const auto slot = static_cast<std::size_t>(k);
            weights[k] = low[slot] + t * (high[slot] - low[slot]);
        }
    }

private:
    static constexpr int kSteps = 1024;
    std::vector<std::array<float, kQualityTaps>> m_table;
};
