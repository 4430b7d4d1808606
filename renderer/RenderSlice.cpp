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
//
// A volume with spacing or orientation (VolumeGeometry) maps the frame's unit axes to
// steps in the spectrum first: the placement turns them into the file's axes and each
// component is scaled by that axis's spacing over the pixel size. A .dat volume skips
// that step, so its arithmetic is exactly the unit one.
//
// The contrast picks one of four grey mappings (exposure rule or display window, each
// plain or inverted) once per image, so the per-pixel loop is the same code as it
// would be with that mapping alone.

#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeEdge.h"
#include "renderer/Exposure.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// Rows of the image per item of the grey conversion: eight slice elements are one
// cache line.
constexpr std::size_t kImageBand = 8;

struct ExposureGrey {
    std::int32_t exposureShift;
    std::uint8_t operator()(float real) const noexcept { return GreyValue(real, exposureShift); }
};

struct WindowGrey {
    float minimum;
    float scale;
    std::uint8_t operator()(float real) const noexcept {
        return WindowedGrey(real, minimum, scale);
    }
};

template <typename Grey> struct InvertedGrey {
    Grey grey;
    std::uint8_t operator()(float real) const noexcept {
        return static_cast<std::uint8_t>(255 - grey(real));
    }
};

// Calls `convert` with the grey mapping of `contrast` for an exposure exponent of
// `exposureShift` (before the contrast's own steps).
template <typename Convert>
void WithGreyMapping(const DisplayContrast& contrast, std::int32_t exposureShift,
                     Convert&& convert) {
    if (contrast.windowed) {
        const WindowGrey grey{contrast.window.minimum, WindowScale(contrast.window)};
        if (contrast.invert) {
            convert(InvertedGrey<WindowGrey>{grey});
        } else {
            convert(grey);
        }
        return;
    }
    const ExposureGrey grey{exposureShift + contrast.exposureSteps};
    if (contrast.invert) {
        convert(InvertedGrey<ExposureGrey>{grey});
    } else {
        convert(grey);
    }
}

// The largest real part a worker has seen, searched from 0, on a cache line of its own.
struct alignas(64) Brightest {
    float value = 0.0f;
};

float Overall(const std::vector<Brightest>& brightest) {
    float overall = 0.0f;
    for (const Brightest& each : brightest) {
        overall = std::max(overall, each.value);
    }
    return overall;
}

} // namespace

// A wide field samples the spectrum more finely over the same frequency range; the
// gain keeps values on the scale of the n x n image, (1/n) times the line sum.
void CSpectrumRenderer::SampleView(const Vec3& u, const Vec3& v) {
    const bool plain = m_geometry.IsPlain();
    const Vec3 stepU = plain ? u : m_geometry.SpectrumStep(u);
    const Vec3 stepV = plain ? v : m_geometry.SpectrumStep(v);
    const float fieldRatio = static_cast<float>(m_nx) / static_cast<float>(m_imageWidth);
    const float gain = fieldRatio * fieldRatio;
    if (m_renderMode == RenderMode::Quality) {
        m_qualitySpectrum.SampleHalfSlice(stepU, stepV, m_imageWidth, gain, m_halfSlice.Half(),
                                          m_halfSlice.RowStride(), m_pool);
    } else if (m_imageWidth == m_nx) {
        SampleSlice(stepU, stepV, m_geometry.IsScaled(), 1.0f);
    } else {
        SampleSlice(Vec3{stepU.x * fieldRatio, stepU.y * fieldRatio, stepU.z * fieldRatio},
                    Vec3{stepV.x * fieldRatio, stepV.y * fieldRatio, stepV.z * fieldRatio},
                    m_geometry.IsScaled(), gain);
    }
}

template <typename OnResult> void CSpectrumRenderer::TransformView(OnResult&& onResult) {
    if (m_renderMode == RenderMode::Fast) {
        m_sliceTransform.Execute(m_slice.get(), m_slicePlan, m_pool, true, onResult);
        return;
    }
    Complex* slice = m_slice.get();
    const auto height = static_cast<std::size_t>(m_imageHeight);
    m_halfSlice.Execute(m_pool, [&](int worker, std::size_t i, const float* values) {
        Complex* column = slice + i * height;
        for (std::size_t j = 0; j < height; ++j) {
            column[j] = Complex{values[j], 0.0f};
            onResult(worker, i, j, values[j]);
        }
    });
}

void CSpectrumRenderer::RenderSlice() {
    if (!HasVolume()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    FormSlice();
    m_lastRenderMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void CSpectrumRenderer::FormSlice() {
    const Vec3 u = UnitDirection(m_eye, m_xEnd);
    const Vec3 v = UnitDirection(m_eye, m_yEnd);
    SampleView(u, v);
    if (m_contrast.adjustOnEveryView) {
        FormAdjustedImage();
        return;
    }
    // Each pixel is converted as soon as its value is stored. While the exposure is
    // being chosen, it needs the brightest value of all of the slice first; the pixels
    // are then converted with the exposure chosen last time, which a turning view
    // usually chooses again (an exposure of 0 is chosen at every image), and only when
    // the choice differs is the image converted a second time. The largest value does
    // not depend on the order of the search, so each worker keeps its own.
    const bool choosing = *m_exposureShift == 0;
    const std::int32_t exposureShift = choosing ? m_lastChosenExposure : *m_exposureShift;
    std::vector<Brightest> brightest(choosing ? static_cast<std::size_t>(m_pool.ThreadCount()) : 0);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    std::uint8_t* image = m_image.get();
    WithGreyMapping(m_contrast, exposureShift, [&](auto grey) {
        TransformView([&](int worker, std::size_t i, std::size_t j, float real) {
            if (choosing) {
                float& value = brightest[static_cast<std::size_t>(worker)].value;
                value = std::max(value, real);
            }
            std::uint8_t* pixel = image + 3 * (j * width + i);
            pixel[0] = pixel[1] = pixel[2] = grey(real);
        });
    });
    if (!choosing) {
        return;
    }
    *m_exposureShift = ChooseExposureShift(Overall(brightest));
    m_lastChosenExposure = *m_exposureShift;
    if (*m_exposureShift != exposureShift && !m_contrast.windowed) {
        FormImage();
    }
}

// Adjust on Every View: the real parts are gathered as they are stored, the window is
// chosen from them, and only then is the image converted. The exposure is still
// chosen when it is due, so that returning to the exposure rule finds it.
void CSpectrumRenderer::FormAdjustedImage() {
    const auto width = static_cast<std::size_t>(m_imageWidth);
    m_percentileScratch.resize(width * static_cast<std::size_t>(m_imageHeight));
    float* reals = m_percentileScratch.data();
    const bool choosing = *m_exposureShift == 0;
    std::vector<Brightest> brightest(choosing ? static_cast<std::size_t>(m_pool.ThreadCount()) : 0);
    TransformView([&](int worker, std::size_t i, std::size_t j, float real) {
        reals[j * width + i] = real;
        if (choosing) {
            float& value = brightest[static_cast<std::size_t>(worker)].value;
            value = std::max(value, real);
        }
    });
    if (choosing) {
        *m_exposureShift = ChooseExposureShift(Overall(brightest));
        m_lastChosenExposure = *m_exposureShift;
    }
    m_contrast.window = PercentileWindow(m_percentileScratch);
    m_contrast.windowed = true;
    FormImage();
}

void CSpectrumRenderer::FormImage() {
    if (!HasVolume()) {
        return;
    }
    const auto height = static_cast<std::size_t>(m_imageHeight);
    const auto width = static_cast<std::size_t>(m_imageWidth);
    const Complex* slice = m_slice.get();
    std::uint8_t* image = m_image.get();
    // Bands of whole image rows: each column of a band is one cache line of the slice,
    // and no two workers write into one line of the image.
    const auto band =
        static_cast<std::size_t>(LargestDivisorUpTo(m_imageHeight, static_cast<int>(kImageBand)));
    WithGreyMapping(m_contrast, *m_exposureShift, [&](auto grey) {
        m_pool.ForEach(height / band, [&](std::size_t item, int) {
            const std::size_t j0 = item * band;
            for (std::size_t i = 0; i < width; ++i) {
                const Complex* column = slice + i * height;
                for (std::size_t j = j0; j < j0 + band; ++j) {
                    std::uint8_t* pixel = image + 3 * (j * width + i);
                    pixel[0] = pixel[1] = pixel[2] = grey(column[j].re);
                }
            }
        });
    });
}
