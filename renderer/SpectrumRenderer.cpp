/*
 * Carries the renderer from one volume to the next. Opening resets the view and exposure, loads,
 * renders a slice and then picks the first contrast, which needs that image. Settings are either
 * stored for a later load or applied at once to the volume held, and HasVolume judges from the
 * buffers, plans and sizes whether an image can be formed. Sources for a path come from the
 * renderer's own opener or a default shared by the program.
 */
#include "renderer/SpectrumRenderer.h"

#include "renderer/CubeSource.h"

#include <stdexcept>

CSpectrumRenderer g_renderer;
// Initialised statically, so its address and value are ready when the constructor of g_renderer
// runs, although it is defined after it.
std::int32_t g_exposureShift = 0;

CSpectrumRenderer::CSpectrumRenderer() {
    ResetView();
}

CSpectrumRenderer::~CSpectrumRenderer() {
    // The plan goes before the buffers it was made on.
    m_slicePlan.Reset();
}

void CSpectrumRenderer::ResetView() {
    // Each end lies 0.2 from the eye along one axis (x: -1.3 + 0.2 = -1.1), so the frame starts
    // aligned with the axes.
    m_eye.Set(-1.3f, 0.7f, 0.0f);
    m_xEnd.Set(-1.1f, 0.7f, 0.0f);
    m_yEnd.Set(-1.3f, 0.9f, 0.0f);
    m_zEnd.Set(-1.3f, 0.7f, 0.2f);
}

void CSpectrumRenderer::PrepareOpen() noexcept {
    ResetView();
    ReleaseSpectrum();
    ChooseExposureAgain();
    // A window or steps chosen for the last volume mean nothing for the next one.
    m_contrast.windowed = false;
    m_contrast.exposureSteps = 0;
    m_firstWindow.reset();
}

void CSpectrumRenderer::OpenVolume(const std::filesystem::path& path) {
    PrepareOpen();
    LoadVolume(path);
    RenderSlice();
    ApplyFirstContrast();
}

void CSpectrumRenderer::OpenVolume(CubeSource& source) {
    PrepareOpen();
    LoadVolume(source);
    RenderSlice();
    ApplyFirstContrast();
}

void CSpectrumRenderer::ApplyFirstContrast() {
    m_firstWindow.reset();
    const FirstContrast first =
        m_firstContrast.value_or(AutomaticFirstContrast(m_geometry.datVolume));
    // Runs after RenderSlice because AutoContrast measures the current image; the window it leaves
    // in m_contrast is copied so that it can be restored later.
    if (first == FirstContrast::PercentileWindow && HasVolume()) {
        AutoContrast();
        m_firstWindow = m_contrast.window;
    }
}

namespace {

CSpectrumRenderer::SourceOpener& DefaultSourceOpener() {
    // Built on first use, so an opener can be set even while other globals are still being
    // constructed.
    static CSpectrumRenderer::SourceOpener opener;
    return opener;
}

} // namespace

void CSpectrumRenderer::SetDefaultSourceOpener(SourceOpener opener) {
    DefaultSourceOpener() = std::move(opener);
}

bool CSpectrumRenderer::CanReopen() const noexcept {
    return m_sourceOpener || DefaultSourceOpener();
}

std::unique_ptr<CubeSource> CSpectrumRenderer::OpenSource(const std::filesystem::path& path) const {
    const SourceOpener& opener = m_sourceOpener ? m_sourceOpener : DefaultSourceOpener();
    if (!opener) {
        throw std::logic_error("no volume opener is set for the renderer");
    }
    return opener(path);
}

void CSpectrumRenderer::Turn(float dx, float dy) {
    // The order counts, since turns about different axes do not commute; one render serves both.
    RotateY(dx);
    RotateX(dy);
    RenderSlice();
}

// Writes through the pointer, so without KeepOwnExposure the renderers sharing g_exposureShift
// choose again too.
void CSpectrumRenderer::ChooseExposureAgain() noexcept {
    *m_exposureShift = 0;
}

bool CSpectrumRenderer::HasVolume() const noexcept {
    // The width tests catch a plan made for another field: with m_imageWidth at 768 and a plan for
    // 512, the volume does not count as ready.
    const bool spectrumReady =
        m_renderMode == RenderMode::Quality
            ? m_qualitySpectrum && m_halfSlice.IsPlanned() && m_halfSlice.Width() == m_imageWidth
            : m_spectrum && m_slicePlan && m_sliceTransform.IsPlanned() &&
                  m_fastSliceWidth == m_imageWidth;
    return spectrumReady && m_slice && m_image && m_imageWidth > 0 && m_imageHeight > 0;
}

void CSpectrumRenderer::ReleaseSpectrum() noexcept {
    m_spectrum.Release();
    m_qualitySpectrum.Release();
}

void CSpectrumRenderer::SetThreadCount(int count) {
    m_pool.SetThreadCount(count);
    // Keeps the request, not the resolved count: -3 is stored as 0, so Settings() still says one
    // per core.
    m_threadSetting = count <= 0 ? 0 : count;
    if (m_sliceTransform.IsPlanned()) {
        m_sliceTransform.Reserve(m_pool.ThreadCount());
    }
}

void CSpectrumRenderer::ApplySettings(const RendererSettings& settings) {
    // What only the next load reads first, so that a change of mode below loads by it.
    SetThreadCount(settings.threads);
    SetMemoryBudget(settings.memoryBudget);
    SetCtConversion(settings.ctConversion);
    SetFullResolution(settings.fullResolution);
    SetFirstContrast(settings.firstContrast);
    m_modeChoice = settings.mode;
    // An automatic mode is the loaded volume's, or the next load's choice.
    if (settings.mode) {
        SwitchRenderMode(*settings.mode);
    } else if (!m_volumePath.empty()) {
        SwitchRenderMode(AutomaticMode(m_geometry.datVolume));
    }
    SetWideField(settings.wideField);
}

RendererSettings CSpectrumRenderer::Settings() const noexcept {
    RendererSettings settings;
    settings.mode = m_modeChoice;
    settings.wideField = m_wideField;
    settings.ctConversion = m_ctChoice;
    settings.firstContrast = m_firstContrast;
    settings.fullResolution = m_fullResolution;
    settings.threads = m_threadSetting;
    settings.memoryBudget = m_memoryBudget;
    return settings;
}

int CSpectrumRenderer::ThreadCount() const noexcept {
    return m_pool.ThreadCount();
}

void CSpectrumRenderer::SetWisdomPath(std::filesystem::path path) {
    // Setting the same path again leaves m_wisdomRead alone, so the file is not read twice.
    if (path != m_wisdomPath) {
        m_wisdomPath = std::move(path);
        m_wisdomRead = false;
    }
}

void CSpectrumRenderer::ClearVolumeBeforeLoad() noexcept {
    if (!m_keepOtherSpectrum) {
        ClearVolume();
        return;
    }
    // A change of mode loads the same volume beside the spectrum it keeps, whose plans
    // and buffers stay; the load sets the rest again.
    m_volumePath.clear();
    // m_volumeCt and m_geometry are left as they are, so the reload converts CT numbers as the
    // first load did.
    m_dimX = m_dimY = m_dimZ = 0;
}

void CSpectrumRenderer::ClearVolume() noexcept {
    // Plans go before the buffers they were made on. The view frame, contrast and settings are
    // untouched.
    m_volumePlan.Reset();
    m_slicePlan.Reset();
    m_sliceTransform.Reset();
    m_spectrum.Release();
    m_slice.Release();
    m_image.Release();
    m_qualitySpectrum.Release();
    m_halfSlice.Reset();
    m_fastSliceWidth = 0;
    m_volumePath.clear();
    m_nx = m_ny = m_nz = 0;
    m_imageWidth = m_imageHeight = 0;
    m_dimX = m_dimY = m_dimZ = 0;
    m_geometry = VolumeGeometry{};
    m_volumeCt.reset();
}
