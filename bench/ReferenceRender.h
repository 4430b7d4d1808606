#pragma once

#include "renderer/support/AlignedArray.h"
#include "renderer/Complex.h"
#include "renderer/support/FftPlan.h"
#include "renderer/SpectrumRenderer.h"

#include <cstdint>

// The view written plainly, as the benchmark's reference for what the parallel view
// gains: the plain sampling loop (tests/support/PlainSampling.h), the renderer's plain
// centring swap (ShiftSlice) before and after one estimated FFTW plan, and the grey
// conversion, all on the calling thread. Reads the spectrum and view frame of a loaded
// renderer, forms the slice in the renderer's own slice buffer and writes its own image.
class ReferenceRender {
public:
    // Requires renderer.HasVolume() in the fast mode's normal field (a square slice of
    // the cube's edge). Throws std::bad_alloc.
    explicit ReferenceRender(CSpectrumRenderer& renderer);

    // Forms the slice and image of the renderer's current view; chooses the exposure
    // into `exposureShift` when it is 0.
    void Render(std::int32_t& exposureShift);

    const std::uint8_t* Image() const { return m_image.get(); }

private:
    CSpectrumRenderer& m_renderer;
    int m_n;
    AlignedArray<std::uint8_t> m_image;
    FftPlan m_plan;
};
