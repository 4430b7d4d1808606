// The kernel's values and its Fourier transform. The transform has no closed form; it
// is integrated with a midpoint rule fine enough (the integrand is smooth apart from
// the square root at the support's ends, where phi is already e^-beta) that its error
// is far below single precision's.

#include "renderer/QualityKernel.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTransformSteps = 2048;

bool SmallFactorsOnly(int value) noexcept {
    for (const int factor : {2, 3, 5}) {
        while (value % factor == 0) {
            value /= factor;
        }
    }
    return value == 1;
}

} // namespace

int QualityEdge(int n) noexcept {
    int m = (5 * n + 3) / 4;
    m += m & 1;
    while (!SmallFactorsOnly(m)) {
        m += 2;
    }
    return m;
}

double QualityKernel(double z) noexcept {
    const double x = 2.0 * z / kQualityTaps;
    if (!(std::abs(x) < 1.0)) {
        return 0.0;
    }
    return std::exp(kQualityBeta * (std::sqrt(1.0 - x * x) - 1.0));
}

double QualityKernelTransform(double t, int m) noexcept {
    // Even integrand: twice the integral over 0 .. w/2.
    const double half = 0.5 * kQualityTaps;
    const double step = half / kTransformSteps;
    const double omega = 2.0 * kPi * t / m;
    double sum = 0.0;
    for (int k = 0; k < kTransformSteps; ++k) {
        const double z = (k + 0.5) * step;
        sum += QualityKernel(z) * std::cos(omega * z);
    }
    return 2.0 * step * sum;
}

QualityWeights::QualityWeights() : m_table(kSteps + 1) {
    for (int step = 0; step <= kSteps; ++step) {
        const double f = static_cast<double>(step) / kSteps;
        for (int k = 0; k < kQualityTaps; ++k) {
            // Tap k reads cell floor - kTapsBelow + k, at distance f + kTapsBelow - k.
            m_table[static_cast<std::size_t>(step)][static_cast<std::size_t>(k)] =
                static_cast<float>(QualityKernel(f + kTapsBelow - k));
        }
    }
}
