// In-place radix-2 discrete Hartley transform by decimation in time: bit-reversal
// permutation, then stages that merge pairs of half-length transforms. Twiddle
// factors come from a trigonometric recurrence restarted at every stage, so its
// error never builds up over more than h/2 - 1 steps.

#include "renderer/SpectrumRenderer.h"

#include <cmath>
#include <utility>

namespace {

// 2 pi rounded to eleven decimals, 4e-13 above the true value. The twiddle factors
// come from it, so the transform's results are defined with this constant, last bits
// included; a more precise one would move them.
constexpr double kTwoPi = 6.28318530718;

} // namespace

double CSpectrumRenderer::Square(float value) {
    return static_cast<double>(value) * value;
}

void CSpectrumRenderer::HartleyTransform(float* data, unsigned int count, int stride) {
    if (count == 0 || (count & (count - 1)) != 0) {
        return;
    }
    const auto step = static_cast<std::size_t>(stride);
    auto at = [data, step](std::size_t index) -> float& { return data[index * step]; };
    const std::size_t n = count;

    // Bit reversal: j mirrors i, and each increment of i toggles in j the bits that
    // the carry of the increment toggles in i, mirrored.
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < j) {
            std::swap(at(i), at(j));
        }
        const std::size_t next = i + 1;
        for (std::size_t bit = 0, mirror = n >> 1; mirror != 0; ++bit, mirror >>= 1) {
            j ^= mirror;
            if ((next >> bit) & 1u) {
                break;
            }
        }
    }

    for (std::size_t h = 1; h < n; h *= 2) {
        for (std::size_t g = 0; g < n; g += 2 * h) {
            const float a = at(g);
            const float b = at(g + h);
            at(g) = a + b;
            at(g + h) = a - b;
        }
        if (h >= 2) {
            const std::size_t q = h / 2;
            for (std::size_t g = 0; g < n; g += 2 * h) {
                const float a = at(g + q);
                const float b = at(g + h + q);
                at(g + q) = a + b;
                at(g + h + q) = a - b;
            }
        }
        if (h >= 4) {
            const double theta = kTwoPi / static_cast<double>(2 * h);
            const auto alpha =
                static_cast<float>(2.0 * Square(static_cast<float>(std::sin(theta / 2.0))));
            const auto beta = static_cast<float>(std::sin(theta));
            double c = 1.0;
            double s = 0.0;
            for (std::size_t k = 1; k < h / 2; ++k) {
                const double cNext = c - (c * alpha + s * beta);
                const double sNext = s - (s * alpha - c * beta);
                c = cNext;
                s = sNext;
                for (std::size_t g = 0; g < n; g += 2 * h) {
                    const std::size_t i1 = g + k;
                    const std::size_t i2 = g + h - k;
                    const std::size_t i3 = g + h + k;
                    const std::size_t i4 = g + 2 * h - k;
                    const double t1 = c * at(i3) + s * at(i4);
                    const auto t2 = static_cast<float>(c * at(i4) - s * at(i3));
                    const float x1 = at(i1);
                    const float x2 = at(i2);
                    at(i1) = static_cast<float>(x1 + t1);
                    at(i3) = static_cast<float>(x1 - t1);
                    at(i2) = x2 - t2;
                    at(i4) = x2 + t2;
                }
            }
        }
    }
}
