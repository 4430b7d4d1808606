// Loading: the volume's voxels are placed in the middle of a zeroed N-cube (N as the
// source's shape asks, see LoadCubeSource.cpp) and turned into the spectrum with its
// zero frequency at (N/2, N/2, N/2) and phases measured from the cube's centre cell.
//
// That spectrum is, by definition, shift / forward transform / scale by 1/N^3 / shift
// (ShiftVolume, TransformVolume). For an even edge a cyclic shift by N/2 is the same as
// multiplying by (-1)^index on the other side of the transform, so the load multiplies
// each voxel by (-1)^(x+y+z) as it is placed and each result by (-1)^(u+v+w)/N^3 as it
// is stored, sparing two passes over up to 1 GiB. Per axis the shifts leave one more
// factor (-1)^(N/2), which matters when N/2 is odd (N = 2, 6, 10, ...; three axes give
// (-1)^3).

#include "renderer/SpectrumRenderer.h"

#include "renderer/support/HugePages.h"
#include "renderer/CubeEdge.h"
#include "renderer/CubeSource.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/VolumeMemory.h"
#include "renderer/VolumeTransform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

// The path is taken by value, as File Open hands it over.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void CSpectrumRenderer::LoadVolume(std::filesystem::path path) {
    std::unique_ptr<CubeSource> source;
    try {
        source = OpenSource(path, m_openChoice);
    } catch (const VolumeLoadError&) {
        ClearVolume();
        throw;
    }
    LoadVolume(*source);
}

void CSpectrumRenderer::MakeSpectrum(int edge, const std::function<void()>& fill,
                                     const SlabReader& readSlabs, double density,
                                     const std::array<double, 3>& centring) {
    if (m_renderMode == RenderMode::Quality) {
        MakeQualitySpectrum(edge, readSlabs, density, centring);
        return;
    }
    ReleaseOtherSpectrum();
    m_nx = m_ny = m_nz = edge;
    const int width = ImageEdge(edge, m_wideField);
    m_imageWidth = m_imageHeight = width;

    // Every buffer first, so a volume too large for memory fails before any planning.
    const auto n = static_cast<std::size_t>(edge);
    const auto w = static_cast<std::size_t>(width);
    m_slice.Allocate(w * w);
    m_image.Allocate(3 * w * w);
    m_spectrum.Allocate(n * n * n);
    AdviseHugePages(m_spectrum.get(), n * n * n * sizeof(Complex));

    VolumeTransform volumeTransform;
    PlanTransforms(edge, volumeTransform);
    fill();

    const std::int64_t cells = std::int64_t{m_nx} * m_ny * m_nz;
    const auto scale = static_cast<float>(1.0 / static_cast<double>(cells) * density);
    const bool oddHalfShifts = ((3 * (edge / 2)) & 1) != 0;
    const int firstPlane = PaddingOffset(edge, m_dimX);
    volumeTransform.Execute(m_spectrum.get(), firstPlane, firstPlane + m_dimX, m_pool,
                            oddHalfShifts ? -scale : scale, true, centring);
}

void CSpectrumRenderer::ImportWisdomOnce() {
    if (!m_wisdomPath.empty() && !m_wisdomRead) {
        if (const std::string problem = FftPlan::ImportWisdom(m_wisdomPath); !problem.empty()) {
            // The export below replaces the file with the plans measured now.
            std::fprintf(stderr, "%s: ignoring the FFT plans in \"%s\": %s\n",
                         program_invocation_short_name, m_wisdomPath.c_str(), problem.c_str());
        }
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
