// Loading: the file's voxels are placed in the middle of a zeroed N-cube (N the
// smallest power of two that holds every extent) and turned into the spectrum with its
// zero frequency at (N/2, N/2, N/2) and phases measured from the cube's centre cell.
//
// That spectrum is, by definition, shift / forward transform / scale by 1/N^3 / shift
// (ShiftVolume, TransformVolume). For an even edge a cyclic shift by N/2 is the same as
// multiplying by (-1)^index on the other side of the transform, so the load multiplies
// each voxel by (-1)^(x+y+z) as it is placed and each result by (-1)^(u+v+w)/N^3 as it
// is stored, sparing two passes over up to 1 GiB. Per axis the shifts leave one more
// factor (-1)^(N/2), which only matters for N = 2 (three axes: (-1)^3).

#include "renderer/SpectrumRenderer.h"

#include "renderer/support/HugePages.h"
#include "renderer/VolumeFile.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/VolumeTransform.h"

#include <algorithm>
#include <new>
#include <utility>

// Memory the renderer holds for a cube of edge n in the current mode: spectrum, slice
// and image.
std::int64_t CSpectrumRenderer::VolumeMemoryBytes(int edge) const noexcept {
    const std::int64_t width = ImageEdge(edge, m_wideField);
    const std::int64_t n = edge;
    const std::int64_t spectrum = m_renderMode == RenderMode::Quality
                                      ? static_cast<std::int64_t>(QualitySpectrum::Bytes(edge))
                                      : 8 * n * n * n;
    return spectrum + 8 * width * width + 3 * width * width;
}

std::string CSpectrumRenderer::MemoryMessage(const std::filesystem::path& path, int edge) const {
    const std::int64_t mib = (VolumeMemoryBytes(edge) + (1 << 20) - 1) >> 20;
    const std::string n =
        std::to_string(m_renderMode == RenderMode::Quality ? QualityEdge(edge) : edge);
    return QuotedFileName(path) + " needs " + FormatCount(mib) + " MiB of memory (a " + n + " × " +
           n + " × " + n + " cube), more than is available";
}

// The path is taken by value, as File Open hands it over.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void CSpectrumRenderer::LoadVolume(std::filesystem::path path) {
    int edge = 0;
    try {
        VolumeFileReader reader(path);
        const VolumeHeader header = reader.Header();

        ClearVolume();
        m_dimX = header.dimX;
        m_dimY = header.dimY;
        m_dimZ = header.dimZ;
        edge = std::max({PaddedEdge(m_dimX), PaddedEdge(m_dimY), PaddedEdge(m_dimZ)});
        m_nx = m_ny = m_nz = edge;
        LoadSpectrum(reader);
        m_volumePath = path;
    } catch (const VolumeLoadError&) {
        ClearVolume();
        throw;
    } catch (const std::bad_alloc&) {
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }
}

void CSpectrumRenderer::LoadSpectrum(VolumeFileReader& reader) {
    if (m_renderMode == RenderMode::Quality) {
        LoadQualitySpectrum(reader);
    } else {
        LoadFastSpectrum(reader);
    }
}

void CSpectrumRenderer::LoadFastSpectrum(VolumeFileReader& reader) {
    const int edge = m_nx;
    // Every buffer first, so a volume too large for memory fails before any planning.
    const auto n = static_cast<std::size_t>(edge);
    const int width = ImageEdge(edge, m_wideField);
    const auto w = static_cast<std::size_t>(width);
    m_imageWidth = m_imageHeight = 0;
    m_slice.Allocate(w * w);
    m_image.Allocate(3 * w * w);
    m_imageWidth = m_imageHeight = width;
    m_spectrum.Allocate(n * n * n);
    AdviseHugePages(m_spectrum.get(), n * n * n * sizeof(Complex));

    VolumeTransform volumeTransform;
    PlanTransforms(edge, volumeTransform);
    FillCube(reader);

    const std::int32_t cells = m_nx * m_ny * m_nz;
    const auto scale = static_cast<float>(1.0 / cells);
    const bool oddHalfShifts = ((3 * (edge / 2)) & 1) != 0;
    const int firstPlane = PaddingOffset(edge, m_dimX);
    volumeTransform.Execute(m_spectrum.get(), firstPlane, firstPlane + m_dimX, m_pool,
                            oddHalfShifts ? -scale : scale, true);
}

void CSpectrumRenderer::ImportWisdomOnce() {
    if (!m_wisdomPath.empty() && !m_wisdomRead) {
        FftPlan::ImportWisdom(m_wisdomPath);
        m_wisdomRead = true;
    }
}

void CSpectrumRenderer::PlanTransforms(int edge, VolumeTransform& volumeTransform) {
    ImportWisdomOnce();
    // Measured plans: with remembered wisdom they cost nothing, and at these sizes they
    // run several times faster than estimated ones.
    m_sliceTransform.Plan(m_imageWidth, m_imageHeight, m_slice.get(), PlanRigour::Measure,
                          m_slicePlan);
    m_sliceTransform.Reserve(m_pool.ThreadCount());
    m_fastSliceWidth = m_imageWidth;
    volumeTransform.Plan(edge, PlanRigour::Measure);
    volumeTransform.Reserve(m_pool.ThreadCount());
    if (!m_wisdomPath.empty()) {
        FftPlan::ExportWisdom(m_wisdomPath);
    }
}
