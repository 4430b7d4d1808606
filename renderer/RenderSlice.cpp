// One view: sample the central plane of the spectrum spanned by the view frame's
// first two axes (periodic trilinear interpolation), move its zero frequency to the
// corner, transform it back, move the cube's centre to the middle of the slice, and
// map the real part to grey. By the projection-slice theorem the real part is the
// volume summed along the viewing direction, divided by N.

#include "renderer/SpectrumRenderer.h"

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

} // namespace

int CSpectrumRenderer::LinearWeights(float fraction, float* weights) {
    weights[0] = fraction;
    weights[1] = 1.0f - fraction;
    return 2;
}

void CSpectrumRenderer::RenderSlice() {
    if (!HasVolume()) {
        return;
    }
    const Vec3 u = UnitDirection(m_eye, m_xEnd);
    const Vec3 v = UnitDirection(m_eye, m_yEnd);
    const float cx = 0.5f * static_cast<float>(m_nx);
    const float cy = 0.5f * static_cast<float>(m_ny);
    const float cz = 0.5f * static_cast<float>(m_nz);
    const float hw = 0.5f * static_cast<float>(m_imageWidth);
    const float hh = 0.5f * static_cast<float>(m_imageHeight);
    const auto ny = static_cast<std::size_t>(m_ny);
    const auto nz = static_cast<std::size_t>(m_nz);
    const auto height = static_cast<std::size_t>(m_imageHeight);

    for (int j = 0; j < m_imageHeight; ++j) {
        const float r = static_cast<float>(j) - hh;
        for (int i = 0; i < m_imageWidth; ++i) {
            const float s = static_cast<float>(i) - hw;
            const float p[3] = {(cx + r * v.x) + s * u.x, (cy + r * v.y) + s * u.y,
                                (cz + r * v.z) + s * u.z};
            const int extents[3] = {m_nx, m_ny, m_nz};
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
                        re += w * m_spectrum[index].re;
                        im += w * m_spectrum[index].im;
                    }
                }
            }
            Complex& out =
                m_slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)];
            out.re = static_cast<float>(re);
            out.im = static_cast<float>(im);
        }
    }

    ShiftSlice();
    TransformSlice();
    ShiftSlice();

    const std::size_t samples = m_slice.size();
    if (g_exposureShift == 0) {
        float brightest = 0.0f;
        for (std::size_t k = 0; k < samples; ++k) {
            brightest = std::max(brightest, m_slice[k].re);
        }
        g_exposureShift = ChooseExposureShift(brightest);
    }

    const auto width = static_cast<std::size_t>(m_imageWidth);
    for (std::size_t j = 0; j < height; ++j) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint8_t grey = GreyValue(m_slice[i * height + j].re, g_exposureShift);
            std::uint8_t* pixel = &m_image[3 * (j * width + i)];
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
}

void CSpectrumRenderer::ShiftSlice() {
    const int halfWidth = m_imageWidth / 2;
    const int halfHeight = m_imageHeight / 2;
    const auto height = static_cast<std::size_t>(m_imageHeight);
    for (int j = 0; j < halfHeight; ++j) {
        const auto j2 = static_cast<std::size_t>((j + halfHeight) % m_imageHeight);
        for (int i = 0; i < m_imageWidth; ++i) {
            const auto i2 = static_cast<std::size_t>((i + halfWidth) % m_imageWidth);
            std::swap(m_slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)],
                      m_slice[i2 * height + j2]);
        }
    }
}

void CSpectrumRenderer::TransformSlice() {
    m_slicePlan.Execute(m_slice.get());
}
