/*
 * Computes a view on the calling thread: samples go into the renderer's slice buffer, are
 * transformed in place between two centring swaps, and their real parts become grey pixels. Each
 * Render overwrites what the renderer held in that buffer.
 */
#include "bench/ReferenceRender.h"

#include "renderer/Exposure.h"
#include "tests/support/PlainSampling.h"

#include <algorithm>
#include <cmath>

ReferenceRender::ReferenceRender(CSpectrumRenderer& renderer)
    : m_renderer(renderer), m_n(renderer.m_imageWidth) {
    const auto n = static_cast<std::size_t>(m_n);
    m_image.Allocate(3 * n * n);
    m_plan = FftPlan::Backward2D(m_n, m_n, m_renderer.m_slice.get());
}

void ReferenceRender::Render(std::int32_t& exposureShift) {
    const auto height = static_cast<std::size_t>(m_n);
    AlignedArray<Complex>& slice = m_renderer.m_slice;
    PlainSampleSlice(m_renderer, [&](int i, int j, double re, double im) {
        Complex& out = slice[static_cast<std::size_t>(i) * height + static_cast<std::size_t>(j)];
        out.re = static_cast<float>(re);
        out.im = static_cast<float>(im);
    });

    m_renderer.ShiftSlice();
    m_plan.Execute(slice.get());
    m_renderer.ShiftSlice();

    const std::size_t samples = static_cast<std::size_t>(m_n) * height;
    // The shift goes back through the reference, so a caller that passes a non-zero one again
    // skips this search.
    if (exposureShift == 0) {
        float brightest = 0.0f;
        for (std::size_t k = 0; k < samples; ++k) {
            brightest = std::max(brightest, slice[k].re);
        }
        exposureShift = ChooseExposureShift(brightest);
    }
    const auto width = static_cast<std::size_t>(m_n);
    for (std::size_t j = 0; j < height; ++j) {
        for (std::size_t i = 0; i < width; ++i) {
            // The slice is stored column by column and the image row by row. With an edge of 512,
            // sample i=2, j=3 is slice[1027] and starts at byte 4614.
            const std::uint8_t grey = GreyValue(slice[i * height + j].re, exposureShift);
            std::uint8_t* pixel = &m_image[3 * (j * width + i)];
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
}
