// Changing the render mode or the field of a loaded volume. The view frame and the
// exposure stay as they are. A mode whose spectrum is not held is given one from the
// volume's file again; the other mode's spectrum is kept only when there is plenty of
// memory for both, so that switching never needs twice the memory of a load.

#include "renderer/SpectrumRenderer.h"

#include "renderer/VolumeFile.h"
#include "renderer/VolumeLoadError.h"

#include <unistd.h>

#include <new>

namespace {

// Free physical memory, or 0 when it cannot be told.
std::int64_t AvailableMemoryBytes() noexcept {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageBytes > 0 ? std::int64_t{pages} * pageBytes : 0;
}

} // namespace

int CSpectrumRenderer::ImageEdge(int n, bool wide) noexcept {
    // The fast sampler shares out half of the slice in blocks of 16 rows.
    return wide ? (3 * n / 2 + 31) / 32 * 32 : n;
}

bool CSpectrumRenderer::BothSpectraFit() const noexcept {
    const std::int64_t needed = VolumeMemoryBytes(m_nx);
    return 2 * needed <= AvailableMemoryBytes();
}

void CSpectrumRenderer::SetRenderMode(RenderMode mode) {
    if (mode == m_renderMode) {
        return;
    }
    m_renderMode = mode;
    if (m_volumePath.empty()) {
        return;
    }
    const std::filesystem::path path = m_volumePath;
    const int edge = m_nx;
    try {
        const bool held = mode == RenderMode::Quality ? static_cast<bool>(m_qualitySpectrum)
                                                      : static_cast<bool>(m_spectrum);
        if (!held) {
            auto releaseOther = [&] {
                if (mode == RenderMode::Quality) {
                    m_spectrum.Release();
                } else {
                    m_qualitySpectrum.Release();
                }
            };
            if (!BothSpectraFit()) {
                releaseOther();
            }
            VolumeFileReader reader(path);
            const VolumeHeader& header = reader.Header();
            if (header.dimX != m_dimX || header.dimY != m_dimY || header.dimZ != m_dimZ) {
                // The file has changed since it was opened: load it afresh.
                LoadVolume(path);
                RenderSlice();
                return;
            }
            try {
                LoadSpectrum(reader);
            } catch (const std::bad_alloc&) {
                if (!m_spectrum && !m_qualitySpectrum) {
                    throw;
                }
                releaseOther();
                VolumeFileReader again(path);
                LoadSpectrum(again);
            }
        }
        PrepareImage();
        m_volumePath = path;
    } catch (const VolumeLoadError&) {
        ClearVolume();
        throw;
    } catch (const std::bad_alloc&) {
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }
    RenderSlice();
}

void CSpectrumRenderer::SetWideField(bool wide) {
    if (wide == m_wideField) {
        return;
    }
    m_wideField = wide;
    if (m_volumePath.empty()) {
        return;
    }
    try {
        PrepareImage();
    } catch (const std::bad_alloc&) {
        const std::filesystem::path path = m_volumePath;
        const int edge = m_nx;
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }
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

void CSpectrumRenderer::LoadQualitySpectrum(VolumeFileReader& reader) {
    PrepareImage();
    const std::array<int, 3> extent{m_dimX, m_dimY, m_dimZ};
    const std::size_t slice =
        static_cast<std::size_t>(extent[0]) * static_cast<std::size_t>(extent[1]);
    std::vector<std::int16_t> voxels;
    auto read = [&](float* slices, int count) {
        voxels.resize(slice * static_cast<std::size_t>(count));
        reader.ReadVoxels(voxels.data(), voxels.size());
        for (std::size_t i = 0; i < voxels.size(); ++i) {
            slices[i] = static_cast<float>(voxels[i]);
        }
    };
    m_qualitySpectrum.Load(m_nx, extent, read, m_pool);
    if (!m_wisdomPath.empty()) {
        FftPlan::ExportWisdom(m_wisdomPath);
    }
}
