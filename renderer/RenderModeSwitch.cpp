// Changing the render mode or the field of a loaded volume. The view frame and the
// contrast stay as they are. A new mode needs a new spectrum: the volume is opened
// again from its file and loaded for that mode. When memory leaves room for both
// spectra and as much again, the old one is kept, so that switching back costs one
// view; otherwise it is released first, so that a switch never needs more memory than
// a load. Every open releases both.

#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeSource.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/VolumeMemory.h"

#include <new>

int CSpectrumRenderer::ImageEdge(int n, bool wide) noexcept {
    return wide ? (3 * n + 3) / 4 * 2 : n;
}

void CSpectrumRenderer::SetRenderMode(RenderMode mode) {
    m_modeChoice = mode;
    SwitchRenderMode(mode);
}

void CSpectrumRenderer::SwitchRenderMode(RenderMode mode) {
    if (mode == m_renderMode) {
        return;
    }
    m_renderMode = mode;
    if (m_volumePath.empty()) {
        return;
    }
    if (HoldsSpectrum(mode)) {
        // The spectrum of this mode, kept from before: of this volume, since every open
        // releases both.
        PrepareKeptImage();
        RenderSlice();
        return;
    }
    const std::filesystem::path path = m_volumePath;
    try {
        m_keepOtherSpectrum = BothSpectraFit();
        if (!m_keepOtherSpectrum) {
            ReleaseSpectrum();
        }
        const std::unique_ptr<CubeSource> source = OpenSource(path, m_volumeChoice);
        LoadSource(*source);
        m_keepOtherSpectrum = false;
    } catch (...) {
        // Whatever the opener threw: the volume is gone, the kept spectrum with it.
        m_keepOtherSpectrum = false;
        ClearVolume();
        throw;
    }
    RenderSlice();
}

bool CSpectrumRenderer::BothSpectraFit() const {
    const std::int64_t need = VolumeMemoryBytes(m_nx);
    const std::int64_t spare = m_memoryBudget > 0 ? m_memoryBudget - need : AvailableMemoryBytes();
    return spare >= 2 * need;
}

void CSpectrumRenderer::ReleaseOtherSpectrum() noexcept {
    if (m_keepOtherSpectrum) {
        return;
    }
    if (m_renderMode == RenderMode::Fast) {
        m_qualitySpectrum.Release();
    } else {
        m_spectrum.Release();
    }
}

void CSpectrumRenderer::PrepareKeptImage() {
    try {
        PrepareImage();
    } catch (const std::bad_alloc&) {
        const std::filesystem::path path = m_volumePath;
        const int edge = m_nx;
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }
}

void CSpectrumRenderer::SetWideField(bool wide) {
    if (wide == m_wideField) {
        return;
    }
    m_wideField = wide;
    if (m_volumePath.empty()) {
        return;
    }
    PrepareKeptImage();
    RenderSlice();
}

void CSpectrumRenderer::PrepareImage() {
    const int width = ImageEdge(m_nx, m_wideField);
    if (width != m_imageWidth || !m_slice || !m_image) {
        const auto w = static_cast<std::size_t>(width);
        m_imageWidth = m_imageHeight = 0;
        m_slice.Allocate(w * w);
        m_image.Allocate(3 * w * w);
        m_imageWidth = m_imageHeight = width;
    }
    if (m_renderMode == RenderMode::Fast) {
        if (m_fastSliceWidth != width) {
            ImportWisdomOnce();
            m_fastSliceWidth = 0;
            m_sliceTransform.Plan(width, width, m_slice.get(), PlanRigour::Measure, m_slicePlan);
            m_sliceTransform.Reserve(m_pool.ThreadCount());
            m_fastSliceWidth = width;
        }
    } else if (!m_halfSlice.IsPlanned() || m_halfSlice.Width() != width) {
        ImportWisdomOnce();
        m_halfSlice.Plan(width, m_pool.ThreadCount());
    }
}

void CSpectrumRenderer::MakeQualitySpectrum(int edge, const SlabReader& readSlabs, double density,
                                            const std::array<double, 3>& centring) {
    ReleaseOtherSpectrum();
    m_nx = m_ny = m_nz = edge;
    PrepareImage();
    int nextSlab = 0;
    m_qualitySpectrum.Load(
        edge, {m_dimX, m_dimY, m_dimZ},
        [&](float* slabs, int count) {
            readSlabs(slabs, nextSlab, count);
            nextSlab += count;
        },
        m_pool, density, centring);
    if (!m_wisdomPath.empty()) {
        FftPlan::ExportWisdom(m_wisdomPath);
    }
}

void CSpectrumRenderer::SetVolumeCtConversion(bool convert) {
    if (m_volumePath.empty() || convert == m_geometry.ctConverted) {
        return;
    }
    const std::filesystem::path path = m_volumePath;
    // The mode's spectrum changes with the values; the other mode's no longer fits them.
    ReleaseSpectrum();
    try {
        const std::unique_ptr<CubeSource> source = OpenSource(path, m_volumeChoice);
        m_volumeCt = convert;
        LoadSource(*source);
    } catch (...) {
        ClearVolume();
        throw;
    }
    // Other values, another unit: the first contrast is chosen again from them.
    ChooseExposureAgain();
    m_contrast.windowed = false;
    m_contrast.exposureSteps = 0;
    RenderSlice();
    ApplyFirstContrast();
}
