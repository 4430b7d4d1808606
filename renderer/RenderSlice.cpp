// One view: sample the central plane of the spectrum spanned by the view frame's
// first two axes (periodic trilinear interpolation), move its zero frequency to the
// corner, transform it back, move the cube's centre to the middle of the slice, and
// map the real part to grey. By the projection-slice theorem the real part is the
// volume summed along the viewing direction, divided by N.
//
// The two centring swaps of the slice are done as sign changes instead: for an even
// edge, multiplying sample (i, j) by (-1)^(i+j) before the transform and result (i, j)
// by the same after it gives the swapped result, without two passes over the slice.
// Sampling, transform and grey conversion are shared out over the worker pool in
// fixed tiles, and which samples are mirrored depends on the view alone, so the image
// does not depend on the number of threads.

#include "renderer/SpectrumRenderer.h"

#include "renderer/Exposure.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Rows of the image per item of the grey conversion: eight slice elements are one
// cache line.
constexpr std::size_t kImageBand = 8;

Vec3 UnitDirection(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / length, dy / length, dz / length};
}

} // namespace

void CSpectrumRenderer::RenderSlice() {
    if (!HasVolume()) {
        return;
    }
    const Vec3 u = UnitDirection(m_eye, m_xEnd);
    const Vec3 v = UnitDirection(m_eye, m_yEnd);
    // Each pixel is converted as soon as its value is stored. While the exposure is
    // being chosen, it needs the brightest value of all of the slice first; the pixels
    // are then converted with the exposure chosen last time, which a turning view
    // usually chooses again (an exposure of 0 is chosen at every image), and only when
    // the choice differs is the image converted a second time. The largest value does
    // not depend on the order of the search, so each worker keeps its own.
    const bool choosing = g_exposureShift == 0;
    const std::int32_t exposureShift = choosing ? m_lastChosenExposure : g_exposureShift;
    struct alignas(64) Brightest {
        float value = 0.0f;
    };
    std::vector<Brightest> brightest(choosing ? static_cast<std::size_t>(m_pool.ThreadCount()) : 0);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    std::uint8_t* image = m_image.get();
    auto onResult = [&](int worker, std::size_t i, std::size_t j, float real) {
        if (choosing) {
            float& value = brightest[static_cast<std::size_t>(worker)].value;
            value = std::max(value, real);
        }
        std::uint8_t* pixel = image + 3 * (j * width + i);
        pixel[0] = pixel[1] = pixel[2] = GreyValue(real, exposureShift);
    };
    // A wide field samples the spectrum more finely over the same frequency range; the
    // gain keeps values on the scale of the n x n image, (1/n) times the line sum.
    const float fieldRatio = static_cast<float>(m_nx) / static_cast<float>(m_imageWidth);
    const float gain = fieldRatio * fieldRatio;
    if (m_renderMode == RenderMode::Quality) {
        m_qualitySpectrum.SampleHalfSlice(u, v, m_imageWidth, gain, m_frequencyScale,
                                          m_halfSlice.Half(), m_halfSlice.RowStride(), m_pool);
        Complex* slice = m_slice.get();
        const auto height = static_cast<std::size_t>(m_imageHeight);
        m_halfSlice.Execute(m_pool, [&](int worker, std::size_t i, const float* values) {
            Complex* column = slice + i * height;
            for (std::size_t j = 0; j < height; ++j) {
                column[j] = Complex{values[j], 0.0f};
                onResult(worker, i, j, values[j]);
            }
        });
    } else if (m_imageWidth == m_nx) {
        SampleSlice(u, v, 1.0f);
        m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, true, onResult);
    } else {
        const Vec3 fineU{u.x * fieldRatio, u.y * fieldRatio, u.z * fieldRatio};
        const Vec3 fineV{v.x * fieldRatio, v.y * fieldRatio, v.z * fieldRatio};
        SampleSlice(fineU, fineV, gain);
        m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, true, onResult);
    }
    if (!choosing) {
        return;
    }
    float overall = 0.0f;
    for (const Brightest& each : brightest) {
        overall = std::max(overall, each.value);
    }
    g_exposureShift = ChooseExposureShift(overall);
    m_lastChosenExposure = g_exposureShift;
    if (g_exposureShift != exposureShift) {
        FormImage();
    }
}

void CSpectrumRenderer::FormImage() {
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    const std::int32_t exposureShift = g_exposureShift;
    const Complex* slice = m_slice.get();
    std::uint8_t* image = m_image.get();
    // Bands of whole image rows: each column of a band is one cache line of the slice,
    // and no two workers write into one line of the image.
    const std::size_t band = std::min<std::size_t>(kImageBand, height);
    m_pool.ForEach(height / band, [&](std::size_t item, int) {
        const std::size_t j0 = item * band;
        for (std::size_t i = 0; i < width; ++i) {
            const Complex* column = slice + i * height;
            for (std::size_t j = j0; j < j0 + band; ++j) {
                std::uint8_t* pixel = image + 3 * (j * width + i);
                pixel[0] = pixel[1] = pixel[2] = GreyValue(column[j].re, exposureShift);
            }
        }
    });
}
