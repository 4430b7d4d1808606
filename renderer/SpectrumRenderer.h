#pragma once

#include "renderer/support/AlignedArray.h"
#include "renderer/Complex.h"
#include "renderer/Contrast.h"
#include "renderer/CubeSource.h"
#include "renderer/HalfSliceTransform.h"
#include "renderer/QualitySpectrum.h"
#include "renderer/RenderMode.h"
#include "renderer/RendererSettings.h"
#include "renderer/support/FftPlan.h"
#include "renderer/SliceTransform.h"
#include "renderer/VolumeGeometry.h"
#include "renderer/support/WorkerPool.h"
#include "renderer/ViewPreset.h"
#include "util/Vec3.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CubeSource;
struct VolumeShape;
class HounsfieldCheck;

// The exposure exponent of the volume on screen; 0 means not chosen yet.
extern std::int32_t g_exposureShift;

// How a CubeSource volume will be loaded, decided from its shape and the memory alone.
struct CubePlan {
    // Voxels after binning by `binning`, the cube's edge and the image's pixel size.
    std::array<int, 3> extent{};
    int binning = 1;
    int edge = 0;
    double pixelSize = 1.0;
    // The edge and the memory at full resolution.
    int fullEdge = 0;
    std::int64_t fullBytes = 0;
    // False when the volume cannot be loaded in the memory there is (full resolution
    // asked for, or even a single voxel does not fit); `edge` is then the one refused.
    bool fits = true;
};
class VolumeTransform;

// The renderer's pipeline, stage by stage, and the files that hold each stage:
//
//   file -> cube      CubeSource.h         what the reader of every format provides
//                                          (the readers live in import/)
//                     LoadCubeSource.cpp   the cube's plan and a volume's slices into it
//                     CubeFill.cpp         the slices placed in the middle of the zeroed
//                                          cube
//                     SliceFeed.*          binning and Hounsfield conversion on the way
//                     CubeEdge.*           the edge of a cube (powers of two for .dat,
//                                          2, 3, 5, 7 factors for the rest)
//                     VolumeGeometry.*     voxel spacing and orientation in the view
//                     VolumeMemory.*       whether the cube fits, and the message if not
//   cube -> spectrum  LoadVolume.cpp       the steps of a load and its plans
//                     VolumeTransform.*    the forward 3-D FFT with both centring shifts
//                                          folded into signs, over the worker pool
//   spectrum -> slice SampleSlice.cpp      the central slice of the view, block by block
//                     TrilinearSampler.h   a sample's position, periodic taps and sum
//                     ViewFrame.cpp        the view frame and its turns; ViewPreset.h
//   slice -> image    RenderSlice.cpp      one view: sample, transform back, convert
//                     SliceTransform.*     the backward 2-D FFT of the slice (along j,
//                     ColumnTransform.*    contiguous, then along i, gathered)
//                     Exposure.*           the exposure rule and the grey value
//                     Contrast.*           display windows; RendererContrast.cpp applies them
//   image -> screen   RendererDraw.cpp     the image and the frame drawn with OpenGL
//
//   The quality mode (RenderMode.h) takes its own path from cube to image:
//                     QualitySpectrum.*    the roll-off divided out, the padded half
//                                          spectrum, and its four-tap slice sampling
//                     QualityKernel.*      the kernel, its transform and the padding
//                     HalfSliceTransform.* the Hermitian half slice back to the image
//                     RenderModeSwitch.cpp changing mode or field with a volume loaded
//
//   SpectrumRenderer.cpp   the renderer's own state: open, turn, threads, wisdom
//   PlainReference.cpp     the shifts and transforms written plainly: the definitions
//                          that the fast paths above must equal, for the tests
//   Hartley.cpp            a radix-2 Hartley transform, outside the pipeline
//   support/               worker pool, FFT plans and their wisdom file (where it is
//                          kept, how it is read and checked), aligned arrays,
//                          streaming stores, huge pages
//
// The frequency-domain renderer: a volume padded to an N-cube, its centred and
// normalised 3-D spectrum, and the N x N image of the current view, formed by
// sampling the central slice of the spectrum spanned by the view frame's first two
// axes and transforming it back (the projection-slice theorem).
//
// A renderer either holds a complete volume (HasVolume()) or none: every failed
// load leaves it empty, and every operation is safe on an empty renderer.
class CSpectrumRenderer {
public:
    CSpectrumRenderer();
    virtual ~CSpectrumRenderer();
    CSpectrumRenderer(const CSpectrumRenderer&) = delete;
    CSpectrumRenderer& operator=(const CSpectrumRenderer&) = delete;

    // Opens `path` with the renderer's source opener and loads it as
    // LoadVolume(CubeSource&) does: a .dat volume is padded to the smallest power-of-two
    // cube that holds it and turned into the centred spectrum. Replaces every piece of
    // per-volume state. Throws VolumeLoadError (the file's path and a message for the
    // user); the renderer then holds no volume. The view frame is not touched. Throws
    // std::logic_error when no opener is set (SetSourceOpener, SetDefaultSourceOpener).
    void LoadVolume(std::filesystem::path path);
    // Reads a volume slice by slice from `source` into a cube sized by the shape's
    // CubeRule: for a .dat file the smallest power of two that holds every extent,
    // loaded whole or refused; for every other source the smallest even number with no
    // prime factor above 7 that holds every side of the volume in pixels of its
    // smallest spacing (PhysicalEdge), binned by the smallest factor that fits the
    // memory unless SetFullResolution. Converts CT numbers as SetCtConversion chooses,
    // and turns the cube into the centred spectrum
    // scaled for the voxel spacing (see VolumeGeometry). The same voxels give the same
    // spectrum bit for bit whenever the same edge is chosen. Throws VolumeLoadError (the
    // source's path and a message); the renderer then holds no volume. The view frame
    // is not touched. A new volume: the automatic choices (mode, CT numbers) are made
    // for it anew.
    void LoadVolume(CubeSource& source);
    // What LoadVolume(source) would do with the renderer's settings and the memory
    // available now, without reading a voxel. Throws VolumeLoadError for an impossible
    // shape (extents, spacings), as LoadVolume does.
    CubePlan PlanCube(const CubeSource& source) const;
    // The mode a load of a volume of `shape` takes with the settings in force.
    RenderMode ModeFor(const VolumeShape& shape) const noexcept;
    // Whether a load of `source` with the settings in force converts CT numbers, and
    // whether its values were recognised as CT numbers to decide it. Reads every slice
    // of the source when the values decide (the source is used up then). Throws what
    // the source's ReadSlice throws.
    struct CtDecision {
        bool convert = false;
        bool recognised = false;
    };
    CtDecision DecideCtConversion(CubeSource& source) const;
    // File Open's steps in order: the default view frame, the old spectrum released, the
    // exposure to be chosen again, LoadVolume, the first image (RenderSlice) and its
    // first contrast (SetFirstContrast). Throws what LoadVolume throws; the renderer
    // then holds no volume.
    void OpenVolume(const std::filesystem::path& path);
    // The same steps for a volume from a CubeSource that has been checked already (the
    // volume on screen is kept until this is called).
    void OpenVolume(CubeSource& source);
    // One step of the right-button drag: turns the frame `dx` degrees about y, then `dy`
    // about x, and forms the new image. Does no more than turn on an empty renderer.
    void Turn(float dx, float dy);
    // Makes the next RenderSlice choose the exposure exponent from its own image.
    void ChooseExposureAgain() noexcept;
    // The exposure exponent of this renderer's images, 0 while none is chosen. By
    // default it is the program's g_exposureShift, which every renderer of the program
    // shares; after KeepOwnExposure it is the renderer's own, so that renderers used on
    // different threads neither share nor race on it.
    std::int32_t ExposureShift() const noexcept { return *m_exposureShift; }
    void KeepOwnExposure() noexcept { m_exposureShift = &m_ownExposureShift; }
    // Puts back an exponent chosen earlier; 0 makes the next RenderSlice choose again.
    void SetExposureShift(std::int32_t shift) noexcept { *m_exposureShift = shift; }
    // The plain definitions (PlainReference.cpp): swaps the halves of m_spectrum along
    // every axis, the centring shift by N/2.
    void ShiftVolume();
    // The plain forward 3-D FFT of m_spectrum, scaled by 1/N^3, with an estimated plan.
    // Throws std::bad_alloc when the plan cannot be made.
    void TransformVolume();
    // Puts the view frame back to the default, which looks along the file's z axis.
    void ResetView();
    // The default frame turned to look along the volume's axes as `preset` names
    // (through the axes SetPresetAxes gave); forms no image.
    void SetPresetView(ViewPreset preset);
    // The directions the presets look along; a plain volume's own axes by default.
    void SetPresetAxes(const PresetAxes& axes) noexcept;
    // The direction toward the viewer (the frame's third axis) as two angles.
    ViewAngles ViewDirection() const noexcept;

    // Contrast. Each change forms the image again from the last slice, without
    // rendering; on an empty renderer it only records the setting. OpenVolume returns
    // to the exposure rule with no steps and keeps Invert and Adjust on Every View.
    const DisplayContrast& Contrast() const noexcept { return m_contrast; }
    // Puts a display window in force. Throws std::invalid_argument unless its ends are
    // finite and minimum < maximum; the contrast is then unchanged.
    void SetDisplayWindow(const DisplayWindow& window);
    // Puts a whole contrast in force, as Contrast() returned it. Throws
    // std::invalid_argument for a windowed contrast whose window SetDisplayWindow
    // refuses; the contrast is then unchanged.
    void SetContrast(const DisplayContrast& contrast);
    // Back to the first contrast of the volume on screen (the exposure rule, or the
    // percentile window its first image chose): no other window, no exposure steps, no
    // adjusting on every view. Invert stays as it is.
    void ResetContrast();
    // `steps` exposure steps brighter (negative: darker): the exponent moves down by
    // that much, or a window's width halves for each step.
    void StepExposure(std::int32_t steps);
    // Dark for bright and bright for dark when `invert`.
    void SetInvert(bool invert);
    // Puts the percentile window of the current image in force (PercentileWindow).
    void AutoContrast();
    // With it on, every new image chooses its own percentile window.
    void SetAdjustOnEveryView(bool adjust);
    // The smallest and largest real part of the last image; (0, 0) with no volume.
    std::pair<float, float> RealRange() const noexcept;
    // Forms m_image from the last slice with the contrast in force.
    void FormImage();
    // The image's grey values, one byte per pixel, and the slice's real parts, top row
    // first as files show them (the renderer's row 0 is drawn lowest), copied over the
    // worker pool; a null pointer skips that copy. Each needs room for m_imageWidth *
    // m_imageHeight values; the same as GreyRowsTopFirst and RealPartsTopFirst
    // (ImageRows.h). Does nothing with no volume.
    void CopyImageTopFirst(std::uint8_t* grey, float* real);

    // True when a complete volume is loaded and RenderSlice can form an image.
    bool HasVolume() const noexcept;
    // Releases the spectrum, as File Open does before each load; the renderer then
    // holds no complete volume until the next successful load.
    void ReleaseSpectrum() noexcept;

    // Puts every choice of `settings` in force, the ones that affect loading for the
    // next load and the mode and field at once (as SetRenderMode and SetWideField do,
    // forming the image again when a volume is loaded; an automatic mode is the loaded
    // volume's own). Throws what those setters
    // throw; the settings applied before the one that threw stay in force.
    void ApplySettings(const RendererSettings& settings);
    // The choices in force, as ApplySettings and the single setters below left them.
    RendererSettings Settings() const noexcept;

    // The number of threads that share a load and every render, the calling thread
    // included: 0 or less means one per core (the default), 1 keeps all work on the
    // calling thread. Images do not depend on it. The threads start with the next load
    // or render and then stay. Throws std::bad_alloc when scratch for them cannot be had.
    void SetThreadCount(int count);
    // The number of threads in use, one per core resolved to a count.
    int ThreadCount() const noexcept;
    // Where the transforms' plans are remembered between runs; empty (the default) for
    // nowhere. The file is read before the next load plans and rewritten after a load
    // that learnt something; a missing or unwritable file only costs planning time.
    void SetWisdomPath(std::filesystem::path path);

    // With full resolution, a CubeSource volume that does not fit in memory is refused
    // with the memory it needs instead of being binned. Off by default.
    void SetFullResolution(bool full) noexcept { m_fullResolution = full; }
    bool FullResolution() const noexcept { return m_fullResolution; }
    // Whether volumes are converted from Hounsfield units to attenuation relative to
    // water in thousandths, max(0, HU + 1000) (air 0, water 1000): true every volume,
    // false none; unset (the default) those whose modality is CT, and those of the
    // scanner formats that state no modality and whose values HounsfieldCheck
    // recognises as they load (the volume is then read again from its file, converted,
    // and its note says so; without a source opener it stays as it is). For the next
    // load.
    void SetCtConversion(std::optional<bool> convert) noexcept { m_ctChoice = convert; }
    std::optional<bool> CtConversion() const noexcept { return m_ctChoice; }
    // Converts the volume on screen (or stops converting it) whatever was chosen for
    // it: it is read again from its file, the view frame stays, and the first contrast
    // is chosen again from the new image. Does nothing with no volume or when the
    // volume already is as asked. Throws what SetRenderMode throws; the renderer then
    // holds no volume.
    void SetVolumeCtConversion(bool convert);
    // The first image's contrast; unset means AutomaticFirstContrast of each volume.
    // The renderer's own default is the exposure rule. For the next open.
    void SetFirstContrast(std::optional<FirstContrast> first) noexcept { m_firstContrast = first; }
    // The memory a CubeSource volume may take, in bytes; 0 or less (the default) means
    // what the system has available at each load.
    void SetMemoryBudget(std::int64_t bytes) noexcept { m_memoryBudget = bytes; }
    // The loaded volume's spacing, pixel size, placement, binning and note; the plain
    // .dat geometry when a .dat file (or no volume) is loaded.
    const VolumeGeometry& Geometry() const noexcept { return m_geometry; }

    // Chooses how views are formed (Fast by default) for every volume, until
    // ApplySettings leaves the mode automatic. The view frame and the contrast
    // stay; a loaded volume is read again from its file and transformed for the new mode,
    // and the image is formed again. The old mode's spectrum is kept when memory has
    // room for both and as much again (switching back then reads nothing), else released
    // first; opening a volume releases both. Throws VolumeLoadError as LoadVolume does;
    // the renderer then holds no volume. The mode stays set either way.
    void SetRenderMode(RenderMode mode);
    RenderMode CurrentRenderMode() const noexcept { return m_renderMode; }
    // Whether the spectrum of `mode` is held, so that switching to it reads nothing.
    bool HoldsSpectrum(RenderMode mode) const noexcept {
        return mode == RenderMode::Fast ? static_cast<bool>(m_spectrum)
                                        : static_cast<bool>(m_qualitySpectrum);
    }
    // A wide field makes the image ImageEdge(n, true) pixels square instead of n, at
    // the same pixel size and centred on the same axis, so that an oblique view of a
    // volume that fills its cube does not wrap around. Forms the image again. Throws
    // VolumeLoadError when the larger image does not fit in memory; the renderer then
    // holds no volume.
    void SetWideField(bool wide);
    bool WideField() const noexcept { return m_wideField; }
    // The edge of the image for cube edge n: n, or 1.5 n rounded up to an even number
    // for a wide field (768 for 512, 96 for 64).
    static int ImageEdge(int n, bool wide) noexcept;
    // How a volume is opened by its path, for LoadVolume(path) (with the settings'
    // volume choice) and again for a change of mode (with the choice it was opened
    // with): the import layer's opener in the programs. Throws VolumeLoadError.
    using SourceOpener = std::function<std::unique_ptr<CubeSource>(const std::filesystem::path&,
                                                                   const VolumeChoice&)>;
    // This renderer's opener; without one it uses the default.
    void SetSourceOpener(SourceOpener opener) { m_sourceOpener = std::move(opener); }
    // The opener of every renderer that has none of its own; none until a program sets
    // it. Set it before any renderer opens a volume by its path: it is not guarded for
    // being changed while another thread opens.
    static void SetDefaultSourceOpener(SourceOpener opener);
    // The file the volume on screen came from; empty when none is loaded.
    const std::filesystem::path& VolumePath() const noexcept { return m_volumePath; }

    // Forms m_slice and m_image for the current view frame and chooses the exposure
    // exponent when it is 0. Does nothing when no complete volume is loaded. Takes m_spectrum to
    // be the spectrum of a real volume, as LoadVolume leaves it: half of the slice is
    // the mirrored conjugate of the other half.
    void RenderSlice();
    // How long the last RenderSlice took, in milliseconds; 0 before the first.
    double LastRenderMilliseconds() const noexcept { return m_lastRenderMilliseconds; }
    // The plain definitions (PlainReference.cpp): swaps the halves of m_slice along i
    // and along j, the centring shift by half the edge.
    void ShiftSlice();
    // The plain backward 2-D FFT of m_slice, unnormalised, with the plans of the last
    // load; does nothing before a load has planned them.
    void TransformSlice();
    // The interpolation weights of a sample whose fraction past its lower cell is
    // `fraction` (negative below 0): writes them to `weights` (upper tap first) and
    // returns how many (two).
    int LinearWeights(float fraction, float* weights);
    // Draws m_image at raster position (250, 100); needs a current OpenGL context.
    void DrawImage();
    // Draws m_image with its lower-left corner at (x, y) in the current projection's
    // units and each pixel `zoom` units wide, anywhere, also partly outside the
    // viewport; leaves the pixel zoom as DrawImage does. Needs a current OpenGL context.
    void DrawImageAt(int x, int y, float zoom);

    // Draws the view frame as three coloured lines; needs a current OpenGL context.
    void DrawFrame();
    // Turns the view frame `degrees` about the line through its origin parallel to the
    // fixed x axis (RotateY: the y axis); forms no image.
    void RotateX(float degrees);
    void RotateY(float degrees);

    // In-place radix-2 discrete Hartley transform of `count` floats spaced `stride`
    // apart; a count of 0 or one that is not a power of two leaves the data unchanged.
    void HartleyTransform(float* data, unsigned int count, int stride);
    // value * value in double precision.
    double Square(float value);

    std::int32_t m_nx = 0;
    std::int32_t m_ny = 0;
    std::int32_t m_nz = 0;
    std::int32_t m_imageWidth = 0;
    std::int32_t m_imageHeight = 0;
    // Element (i, j, k), i along the file's x axis, sits at (i * m_ny + j) * m_nz + k.
    AlignedArray<Complex> m_spectrum;
    // Sample (i, j) of the slice sits at i * m_imageHeight + j: j is contiguous. It
    // becomes the image's column i, row j.
    AlignedArray<Complex> m_slice;
    // Row j, column i: three equal grey bytes at 3 * (j * m_imageWidth + i).
    AlignedArray<std::uint8_t> m_image;
    // The first pass of the slice's backward transform: along j, contiguous, for blocks
    // of consecutive i; m_sliceTransform completes it along i, gathered.
    FftPlan m_slicePlan;
    FftPlan m_volumePlan;
    Vec3 m_eye;
    Vec3 m_xEnd;
    Vec3 m_yEnd;
    Vec3 m_zEnd;
    std::int16_t m_dimX = 0;
    std::int16_t m_dimY = 0;
    std::int16_t m_dimZ = 0;

private:
    void ClearVolume() noexcept;
    // LoadVolume for the volume on screen or a new one: converts CT numbers as
    // m_volumeCt says when set, else as the settings choose, and sets m_volumeCt.
    void LoadSource(CubeSource& source);
    // One load of `source`, counting its values into `check` when not null.
    void LoadCube(CubeSource& source, bool ctConversion, HounsfieldCheck* check);
    // SetRenderMode without making the mode a choice.
    void SwitchRenderMode(RenderMode mode);
    // Puts the first contrast in force on the image just formed.
    void ApplyFirstContrast();
    // What every load does first: ClearVolume, unless a change of mode keeps the other
    // mode's spectrum.
    void ClearVolumeBeforeLoad() noexcept;
    // The steps of every open before the load: default frame, no spectrum, the
    // exposure to be chosen again, the exposure rule without steps.
    void PrepareOpen() noexcept;
    // Reads `slabs` z-slabs of the volume from slab `firstSlab` on, x fastest.
    using SlabReader = std::function<void(float* voxels, int firstSlab, int slabs)>;

    // Allocates the buffers for edge `edge`, plans, calls fill() to place the volume
    // (extents m_dimX..m_dimZ) and transforms it, scaled by density / edge^3 and moved by
    // `centring` cells (VolumeGeometry). In the quality mode reads the volume through
    // `readSlabs` instead.
    void MakeSpectrum(int edge, const std::function<void()>& fill, const SlabReader& readSlabs,
                      double density, const std::array<double, 3>& centring);
    void PlanTransforms(int edge, VolumeTransform& volumeTransform);
    void FillCube(const SlabReader& readSlabs);
    // The source for `path` from this renderer's opener or the default. Throws
    // VolumeLoadError from the opener, std::logic_error when there is none.
    std::unique_ptr<CubeSource> OpenSource(const std::filesystem::path& path,
                                           const VolumeChoice& choice) const;
    // Whether OpenSource has an opener to use.
    bool CanReopen() const noexcept;
    void SampleSlice(const Vec3& u, const Vec3& v, bool bandLimited, float gain);
    void FormSlice();
    void FormAdjustedImage();
    // Samples the slice of the view (u, v) in the current mode and field.
    void SampleView(const Vec3& u, const Vec3& v);
    // Transforms the sampled slice into m_slice, calling onResult(worker, i, j, real)
    // for every pixel as it is stored.
    template <typename OnResult> void TransformView(OnResult&& onResult);
    void ImportWisdomOnce();
    // The quality mode's load: reads the volume (extents m_dimX..m_dimZ) through
    // `readSlabs` into the quality spectrum of cube edge `edge`, scaled by density and
    // moved by `centring` cells.
    void MakeQualitySpectrum(int edge, const SlabReader& readSlabs, double density,
                             const std::array<double, 3>& centring);
    // Sizes the image and the slice for the current field and plans the current mode's
    // slice transform for it, where that is not done yet. Throws std::bad_alloc.
    void PrepareImage();
    // PrepareImage for the spectrum held: a shortage clears the volume and throws
    // VolumeLoadError.
    void PrepareKeptImage();
    // Whether memory has room for a second spectrum of this volume and as much again.
    bool BothSpectraFit() const;
    // Before a load allocates the current mode's spectrum: releases the other mode's,
    // unless a change of mode keeps it.
    void ReleaseOtherSpectrum() noexcept;

    RenderMode m_renderMode = RenderMode::Fast;
    bool m_wideField = false;
    std::filesystem::path m_volumePath;
    VolumeChoice m_volumeChoice; // what the volume's file was opened with
    SourceOpener m_sourceOpener;
    QualitySpectrum m_qualitySpectrum;
    // Set while a change of mode loads the new spectrum beside the old one.
    bool m_keepOtherSpectrum = false;
    HalfSliceTransform m_halfSlice;
    // The width the fast slice transform was planned for.
    int m_fastSliceWidth = 0;

    WorkerPool m_pool;
    SliceTransform m_sliceTransform;
    std::filesystem::path m_wisdomPath;
    bool m_wisdomRead = false;
    // The exposure the last image chose, the best guess for the next one's.
    std::int32_t m_lastChosenExposure = 0;
    std::int32_t m_ownExposureShift = 0;
    std::int32_t* m_exposureShift = &g_exposureShift;
    DisplayContrast m_contrast;
    double m_lastRenderMilliseconds = 0.0;
    PresetAxes m_presetAxes;
    // Real parts gathered for the percentile rule, reordered by it.
    std::vector<float> m_percentileScratch;
    VolumeGeometry m_geometry;
    bool m_fullResolution = false;
    VolumeChoice m_openChoice; // for volumes opened by their path
    std::optional<RenderMode> m_modeChoice = RenderMode::Fast;
    std::optional<bool> m_ctChoice;
    std::optional<FirstContrast> m_firstContrast = FirstContrast::ExposureRule;
    // Whether the volume on screen is converted from CT numbers; unset until a load of
    // a new volume has decided it.
    std::optional<bool> m_volumeCt;
    // The window the volume's first image chose, where its first contrast is one.
    std::optional<DisplayWindow> m_firstWindow;
    std::int64_t m_memoryBudget = 0;
    // The thread count as asked for, 0 for one per core.
    int m_threadSetting = 0;
};

// The program's one renderer, shared by the view, the mouse handling and File Open.
extern CSpectrumRenderer g_renderer;
