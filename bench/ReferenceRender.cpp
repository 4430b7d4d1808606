#include "bench/ReferenceRender.h"

#include "renderer/Exposure.h"
#include "renderer/SliceSampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

Vec3 UnitDirection(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / length, dy / length, dz / length};
}

int LinearWeights(float fraction, float* weights) {
    weights[0] = fraction;
    weights[1] = 1.0f - fraction;
    return 2;
}

} // namespace

ReferenceRender::ReferenceRender(const CSpectrumRenderer& renderer)
    : m_renderer(renderer), m_n(renderer.m_imageWidth) {
    const auto n = static_cast<std::size_t>(m_n);
    m_slice.Allocate(n * n);
    m_image.Allocate(3 * n * n);
    m_plan = FftPlan::Backward2D(m_n, m_n, m_slice.get());
}

void ReferenceRender::Render(std::int32_t& exposureShift) {
    const CSpectrumRenderer& r = m_renderer;
    const Vec3 u = UnitDirection(r.m_eye, r.m_xEnd);
    const Vec3 v = UnitDirection(r.m_eye, r.m_yEnd);
    const float cx = 0.5f * static_cast<float>(r.m_nx);
    const float cy = 0.5f * static_cast<float>(r.m_ny);
    const float cz = 0.5f * static_cast<float>(r.m_nz);
    const float hw = 0.5f * static_cast<float>(m_n);
    const float hh = 0.5f * static_cast<float>(m_n);
    const auto ny = static_cast<std::size_t>(r.m_ny);
    const auto nz = static_cast<std::size_t>(r.m_nz);
    const auto height = static_cast<std::size_t>(m_n);

    for (int j = 0; j < m_n; ++j) {
        const float rr = static_cast<float>(j) - hh;
        for (int i = 0; i < m_n; ++i) {
            const float s = static_cast<float>(i) - hw;
            const float p[3] = {(cx + rr * v.x) + s * u.x, (cy + rr * v.y) + s * u.y,
                                (cz + rr * v.z) + s * u.z};
            const int extents[3] = {r.m_nx, r.m_ny, r.m_nz};
            AxisTaps taps[3];
            for (int axis = 0; axis < 3; ++axis) {
                const int t = static_cast<int>(p[axis]);
                const float f = p[axis] - static_cast<float>(t);
                float weights[AxisTaps::kMaxTaps];
                const int count = LinearWeights(f, weights);
                taps[axis] = MakeAxisTaps(t, weights, count, extents[axis]);
            }
            double re = 0.0;
            double im = 0.0;
            for (int c = 0; c < taps[2].count; ++c) {
                for (int b = 0; b < taps[1].count; ++b) {
                    const double wzy = static_cast<double>(taps[2].weight[c]) * taps[1].weight[b];
                    for (int a = 0; a < taps[0].count; ++a) {
                        const double w = wzy * taps[0].weight[a];
                        const std::size_t index = (static_cast<std::size_t>(taps[0].cell[a]) * ny +
                                                   static_cast<std::size_t>(taps[1].cell[b])) *
                                                      nz +
                                                  static_cast<std::size_t>(taps[2].cell[c]);
                        re += w * r.m_spectrum[index].re;
                        im += w * r.m_spectrum[index].im;
                    }
                }
            }
            Complex& out =
                m_slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)];
            out.re = static_cast<float>(re);
            out.im = static_cast<float>(im);
        }
    }

    Shift();
    m_plan.Execute(m_slice.get());
    Shift();

    const std::size_t samples = m_slice.size();
    if (exposureShift == 0) {
        float brightest = 0.0f;
        for (std::size_t k = 0; k < samples; ++k) {
            brightest = std::max(brightest, m_slice[k].re);
        }
        exposureShift = ChooseExposureShift(brightest);
    }
    const auto width = static_cast<std::size_t>(m_n);
    for (std::size_t j = 0; j < height; ++j) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint8_t grey = GreyValue(m_slice[i * height + j].re, exposureShift);
            std::uint8_t* pixel = &m_image[3 * (j * width + i)];
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
}

void ReferenceRender::Shift() {
    const int half = m_n / 2;
    const auto height = static_cast<std::size_t>(m_n);
    for (int j = 0; j < half; ++j) {
        const auto j2 = static_cast<std::size_t>((j + half) % m_n);
        for (int i = 0; i < m_n; ++i) {
            const auto i2 = static_cast<std::size_t>((i + half) % m_n);
            std::swap(m_slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)],
                      m_slice[i2 * height + j2]);
        }
    }
}
