#pragma once

#include "renderer/support/AlignedArray.h"
#include "renderer/Complex.h"
#include "renderer/support/FftPlan.h"
#include "renderer/SpectrumRenderer.h"

#include <cstdint>

// The view written plainly, as the benchmark's reference for what the parallel view
// gains: the plain sampling loop (tests/support/PlainSampling.h), two centring swaps,
// one estimated FFTW plan, and the grey conversion, all on the calling thread. Reads the spectrum
// and view frame of a loaded renderer and writes its own slice and image.
class ReferenceRender {
public:
    // Requires renderer.HasVolume(). Throws std::bad_alloc.
    explicit ReferenceRender(const CSpectrumRenderer& renderer);

    // Forms the slice and image of the renderer's current view; chooses the exposure
    // into `exposureShift` when it is 0.
    void Render(std::int32_t& exposureShift);

    const Complex* Slice() const { return m_slice.get(); }
    const std::uint8_t* Image() const { return m_image.get(); }

private:
    void Shift();

    const CSpectrumRenderer& m_renderer;
    int m_n;
    AlignedArray<Complex> m_slice;
    AlignedArray<std::uint8_t> m_image;
    FftPlan m_plan;
};
