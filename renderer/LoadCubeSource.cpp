// Loading from a CubeSource, the one way every volume is loaded. Slices are read in
// increasing z, a chunk of z-slabs at a time, and written into the cube with the
// (-1)^(i+j+k) signs that stand in for the centring swaps (see LoadVolume.cpp), so the
// same voxels give the same spectrum bit for bit whenever the same edge is chosen.
//
// How the cube is sized is the shape's CubeRule, decided before anything of the volume
// on screen is released. The .dat rule pads to the smallest power of two that holds
// every extent and loads the volume whole or refuses it. Every other source gets the
// smallest even edge with no prime factor above 7 (the centring signs need an even
// edge; FFTW is fast on such factors) that holds the longest side of the volume in
// pixels of its smallest spacing: the largest extent when the spacings are equal (see
// VolumeGeometry for why). The memory that edge needs is compared with what is
// available; a volume that does not fit is binned by the smallest integer factor whose
// cube fits (each cube voxel the mean of a b^3 bin, the spacing b times larger), and
// the geometry's note says so; with full resolution it is refused instead. The
// spectrum's scale takes the voxel spacing into account (see VolumeGeometry).
//
// CT numbers are converted as the settings choose. Left automatic, a source that says
// CT is converted, and a volume of a scanner format that names no modality has its
// values counted by a HounsfieldCheck as they load, unconverted; when they turn out to
// be CT numbers the volume is read again from its file and converted. So a volume that
// is not CT (most of them) costs nothing more, and a CT volume one more load.

#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeEdge.h"
#include "renderer/CubeSource.h"
#include "renderer/HounsfieldCheck.h"
#include "renderer/SliceFeed.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/VolumeMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// The renderer keeps extents as 16-bit numbers.
constexpr std::int64_t kMaxSourceExtent = std::numeric_limits<std::int16_t>::max();

// Every view of a volume is an image of edge × edge pixels; more than this many pixels
// for each voxel and the cube is mostly padding around a line or a thin rod (sizes of
// 32767 × 1 × 1 or 2 × 2 × 20000 would take gigabytes to show a few kilobytes). A
// single slice has one pixel per voxel, a 1024 × 8 × 8 rod sixteen.
constexpr std::int64_t kMostPixelsPerVoxel = 64;

const char* const kAxisNames[] = {"x", "y", "z"};

void CheckShape(const std::filesystem::path& path, const VolumeShape& shape) {
    for (std::size_t a = 0; a < 3; ++a) {
        if (shape.extent[a] < 1 || shape.extent[a] > kMaxSourceExtent) {
            throw VolumeLoadError(path, QuotedFileName(path) + " has an impossible extent " +
                                            std::to_string(shape.extent[a]) + " along " +
                                            kAxisNames[a] + " (each extent must be 1 to " +
                                            std::to_string(kMaxSourceExtent) + ")");
        }
        if (!std::isfinite(shape.spacing[a]) || shape.spacing[a] <= 0.0) {
            throw VolumeLoadError(path, QuotedFileName(path) + " has an impossible voxel spacing " +
                                            std::to_string(shape.spacing[a]) + " along " +
                                            kAxisNames[a]);
        }
    }
    // The cube holds every side in voxels of the finest spacing; so many cannot be had.
    if (LongestSideInPixels(shape.extent, shape.spacing) > kMaxSourceExtent) {
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " has voxel spacings too unequal to show: its longest "
                                        "side is more than " +
                                        FormatCount(kMaxSourceExtent) +
                                        " of its finest voxels long");
    }
}

// The cube edge of the volume binned to `binned` voxels, by the shape's rule. Binning
// scales every spacing alike, which leaves the edge's choice as it is.
int EdgeFor(const VolumeShape& shape, const std::array<int, 3>& binned) noexcept {
    const std::array<std::int64_t, 3> extent{binned[0], binned[1], binned[2]};
    if (shape.cubeRule == CubeRule::PowerOfTwoWhole) {
        return PaddedEdge(static_cast<int>(LongestSideInPixels(extent, shape.spacing)));
    }
    return PhysicalEdge(extent, shape.spacing);
}

// The renderer's buffers for the edge, and what the load reads through on the way.
std::int64_t LoadBytes(int edge, const std::array<int, 3>& binned,
                       const std::array<std::int64_t, 3>& source) noexcept {
    const std::int64_t binnedSlice = std::int64_t{binned[0]} * binned[1];
    const std::int64_t chunk = binnedSlice * 4 * 16; // 16 slabs of floats
    const std::int64_t feed = source[0] * source[1] * 4 + binnedSlice * 8;
    return VolumeMemoryBytes(edge) + chunk + feed;
}

std::string Dimensions(const std::array<int, 3>& extent) {
    return std::to_string(extent[0]) + " × " + std::to_string(extent[1]) + " × " +
           std::to_string(extent[2]);
}

// Refuses a volume whose views would be far larger than its voxels justify.
void CheckThickness(const std::filesystem::path& path, const std::array<int, 3>& extent, int edge) {
    const std::int64_t voxels = std::int64_t{extent[0]} * extent[1] * extent[2];
    if (std::int64_t{edge} * edge > kMostPixelsPerVoxel * voxels) {
        const std::string e = FormatCount(edge);
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " is too thin to show as a volume: its " +
                                        Dimensions(extent) + " voxels would make every view " + e +
                                        " × " + e + " pixels, more than " +
                                        std::to_string(kMostPixelsPerVoxel) + " for each voxel");
    }
}

std::string JoinNotes(const std::string& first, const std::string& second) {
    if (first.empty()) {
        return second;
    }
    return second.empty() ? first : first + "; " + second;
}

// The largest voxel magnitude whose sums stay finite in 32-bit floats: the forward
// transform adds up to edge^3 voxels before it scales, and the backward transform of a
// slice up to w^2 samples of the scaled spectrum (each at most the largest voxel times
// the density factor; w the wide field's image edge, whichever field is shown later).
// A factor of 4 leaves room for the interpolation kernels' gain and rounding.
float LargestRenderableMagnitude(int edge, double density) noexcept {
    const double cells = std::pow(static_cast<double>(edge), 3.0);
    const double wide = CSpectrumRenderer::ImageEdge(edge, true);
    const double sums = std::max(cells, wide * wide * std::max(density, 1.0));
    return static_cast<float>(std::numeric_limits<float>::max() / (4.0 * sums));
}

} // namespace

CubePlan CSpectrumRenderer::PlanCube(const CubeSource& source) const {
    const std::filesystem::path& path = source.Path();
    const VolumeShape& shape = source.Shape();
    CheckShape(path, shape);

    // The volume on screen is released before the new one is allocated, unless a change
    // of mode keeps its spectrum.
    const bool released = (m_spectrum || m_qualitySpectrum) && !m_keepOtherSpectrum;
    const std::int64_t budget =
        m_memoryBudget > 0 ? m_memoryBudget - (m_keepOtherSpectrum ? VolumeMemoryBytes(m_nx) : 0)
                           : AvailableMemoryBytes() + (released ? VolumeMemoryBytes(m_nx) : 0);
    CubePlan plan;
    plan.extent = SliceFeed::BinnedExtent(shape.extent, 1);
    plan.edge = plan.fullEdge = EdgeFor(shape, plan.extent);
    CheckThickness(path, plan.extent, plan.fullEdge);
    plan.fullBytes = VolumeMemoryBytes(plan.fullEdge);
    while (LoadBytes(plan.edge, plan.extent, shape.extent) > budget) {
        if (m_fullResolution || shape.cubeRule == CubeRule::PowerOfTwoWhole) {
            plan.fits = false;
            break;
        }
        // Bins of the whole volume are as far as binning goes.
        if (plan.extent[0] == 1 && plan.extent[1] == 1 && plan.extent[2] == 1) {
            plan.fits = false;
            break;
        }
        ++plan.binning;
        plan.extent = SliceFeed::BinnedExtent(shape.extent, plan.binning);
        plan.edge = EdgeFor(shape, plan.extent);
    }
    plan.pixelSize = PixelSize(shape.spacing) * plan.binning;
    return plan;
}

void CSpectrumRenderer::LoadVolume(CubeSource& source) {
    m_volumeCt.reset();
    if (!m_modeChoice) {
        // Chosen before the load, so that the volume is transformed once, for its mode.
        m_renderMode = AutomaticMode(source.Shape().cubeRule == CubeRule::PowerOfTwoWhole);
    }
    LoadSource(source);
}

void CSpectrumRenderer::LoadSource(CubeSource& source) {
    if (!m_volumeCt && m_ctChoice) {
        m_volumeCt = *m_ctChoice;
    }
    const VolumeShape& shape = source.Shape();
    const bool examine = !m_volumeCt && shape.cubeRule != CubeRule::PowerOfTwoWhole &&
                         shape.modality.empty() && CanReopen();
    if (!examine) {
        const bool convert = m_volumeCt.value_or(shape.modality == "CT");
        LoadCube(source, convert, nullptr);
        m_volumeCt = convert;
        return;
    }
    HounsfieldCheck check;
    LoadCube(source, false, &check);
    m_volumeCt = false;
    if (!check.LooksLikeCt()) {
        return;
    }
    const std::filesystem::path path = m_volumePath;
    try {
        ReleaseSpectrum();
        const std::unique_ptr<CubeSource> again = OpenSource(path, source.Shape().choice);
        LoadCube(*again, true, nullptr);
    } catch (...) {
        ClearVolume();
        throw;
    }
    m_volumeCt = true;
    m_geometry.ctRecognised = true;
    m_geometry.note =
        JoinNotes(m_geometry.note, std::string("CT numbers recognised (") + HounsfieldCheck::kRule +
                                       ") and converted to attenuation");
}

RenderMode CSpectrumRenderer::ModeFor(const VolumeShape& shape) const noexcept {
    return m_modeChoice.value_or(AutomaticMode(shape.cubeRule == CubeRule::PowerOfTwoWhole));
}

CSpectrumRenderer::CtDecision CSpectrumRenderer::DecideCtConversion(CubeSource& source) const {
    const VolumeShape& shape = source.Shape();
    if (m_ctChoice) {
        return {*m_ctChoice, false};
    }
    if (shape.cubeRule == CubeRule::PowerOfTwoWhole || !shape.modality.empty() || !CanReopen()) {
        return {shape.modality == "CT", false};
    }
    HounsfieldCheck check;
    const auto count = static_cast<std::size_t>(shape.extent[0] * shape.extent[1]);
    std::vector<float> slice(count);
    for (std::int64_t z = 0; z < shape.extent[2]; ++z) {
        source.ReadSlice(z, slice.data());
        check.Add(slice.data(), count);
    }
    const bool ct = check.LooksLikeCt();
    return {ct, ct};
}

void CSpectrumRenderer::LoadCube(CubeSource& source, bool ctConversion, HounsfieldCheck* check) {
    const std::filesystem::path path = source.Path();
    int edge = 0;
    try {
        const VolumeShape& shape = source.Shape();
        const CubePlan plan = PlanCube(source);
        edge = plan.edge;
        if (!plan.fits) {
            throw VolumeLoadError(path, MemoryMessage(path, edge));
        }
        const int binning = plan.binning;
        const int fullEdge = plan.fullEdge;
        const std::array<int, 3>& binned = plan.extent;

        VolumeGeometry geometry;
        for (std::size_t a = 0; a < 3; ++a) {
            geometry.spacing[a] = shape.spacing[a] * binning;
        }
        geometry.pixelSize = PixelSize(geometry.spacing);
        geometry.placement = FrontalPlacement(shape);
        if (geometry.placement) {
            geometry.centring = CentringShift(binned, *geometry.placement);
        }
        geometry.binning = binning;
        geometry.ctConverted = ctConversion;
        geometry.datVolume = shape.cubeRule == CubeRule::PowerOfTwoWhole;
        std::string binningNote;
        if (binning > 1) {
            const std::int64_t fullMiB = (VolumeMemoryBytes(fullEdge) + (1 << 20) - 1) >> 20;
            binningNote = "binned by " + std::to_string(binning) + " to " + Dimensions(binned) +
                          " voxels to fit in memory (full resolution needs " +
                          FormatCount(fullMiB) + " MiB)";
        }
        geometry.note = JoinNotes(JoinNotes(shape.note, ObliqueAxesNote(shape)), binningNote);

        SliceFeed feed(source, binning, geometry.ctConverted,
                       LargestRenderableMagnitude(edge, geometry.DensityFactor()), check);
        ClearVolumeBeforeLoad();
        m_dimX = static_cast<std::int16_t>(binned[0]);
        m_dimY = static_cast<std::int16_t>(binned[1]);
        m_dimZ = static_cast<std::int16_t>(binned[2]);
        const auto slice =
            static_cast<std::size_t>(binned[0]) * static_cast<std::size_t>(binned[1]);
        const SlabReader readSlabs = [&](float* voxels, int firstSlab, int slabs) {
            for (int s = 0; s < slabs; ++s) {
                feed.Read(firstSlab + s, voxels + static_cast<std::size_t>(s) * slice);
            }
        };
        MakeSpectrum(
            edge, [&] { FillCube(readSlabs); }, readSlabs, geometry.DensityFactor(),
            geometry.centring);
        geometry.note = JoinNotes(geometry.note, source.ReadNote());
        m_geometry = std::move(geometry);
        m_volumePath = path;
        m_volumeChoice = shape.choice;
    } catch (const VolumeLoadError&) {
        ClearVolume();
        throw;
    } catch (const std::bad_alloc&) {
        ClearVolume();
        throw VolumeLoadError(path, MemoryMessage(path, edge));
    }
}
