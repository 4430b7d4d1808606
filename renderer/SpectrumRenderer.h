#pragma once

#include "renderer/support/AlignedArray.h"
#include "renderer/Complex.h"
#include "renderer/HalfSliceTransform.h"
#include "renderer/QualitySpectrum.h"
#include "renderer/RenderMode.h"
#include "renderer/support/FftPlan.h"
#include "renderer/SliceTransform.h"
#include "renderer/support/WorkerPool.h"
#include "util/Vec3.h"

#include <cstdint>
#include <filesystem>
#include <string>

class VolumeFileReader;
class VolumeTransform;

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

    // Reads a .dat volume, pads it to the smallest power-of-two cube that holds it and
    // turns it into the centred spectrum; replaces every piece of per-volume state.
    // Throws VolumeLoadError (the file's path and a message for the user); the renderer
    // then holds no volume. The view frame is not touched.
    void LoadVolume(std::filesystem::path path);
    // File Open's steps in order: the default view frame, the old spectrum released, the
    // exposure to be chosen again, LoadVolume, and the first image (RenderSlice). Throws
    // what LoadVolume throws; the renderer then holds no volume.
    void OpenVolume(const std::filesystem::path& path);
    // One step of the right-button drag: turns the frame `dx` degrees about y, then `dy`
    // about x, and forms the new image. Does no more than turn on an empty renderer.
    void Turn(float dx, float dy);
    // Makes the next RenderSlice choose g_exposureShift from its own image.
    void ChooseExposureAgain() noexcept;
    void ShiftVolume();
    void TransformVolume();
    void ResetView();

    // True when a complete volume is loaded and RenderSlice can form an image.
    bool HasVolume() const noexcept;
    // Releases the spectrum, as File Open does before each load; the renderer then
    // holds no complete volume until the next successful load.
    void ReleaseSpectrum() noexcept;

    // The number of threads that share a load and every render, the calling thread
    // included: 0 or less means one per core (the default), 1 keeps all work on the
    // calling thread. Images do not depend on it. The threads start with the next load
    // or render and then stay. Throws std::bad_alloc when scratch for them cannot be had.
    void SetThreadCount(int count);
    int ThreadCount() const noexcept;
    // Where the transforms' plans are remembered between runs; empty (the default) for
    // nowhere. The file is read before the next load plans and rewritten after a load
    // that learnt something; a missing or unwritable file only costs planning time.
    void SetWisdomPath(std::filesystem::path path);

    // Chooses how views are formed (Fast by default). The view frame and the exposure
    // stay; a loaded volume is transformed again from its file for the new mode unless
    // that mode's spectrum is still held (both are kept when they fit in memory with
    // room to spare), and the image is formed again. Throws VolumeLoadError as
    // LoadVolume does; the renderer then holds no volume. The mode stays set either way.
    void SetRenderMode(RenderMode mode);
    RenderMode CurrentRenderMode() const noexcept { return m_renderMode; }
    // A wide field makes the image ImageEdge(n, true) pixels square instead of n, at
    // the same pixel size and centred on the same axis, so that an oblique view of a
    // volume that fills its cube does not wrap around. Forms the image again. Throws
    // VolumeLoadError when the larger image does not fit in memory; the renderer then
    // holds no volume.
    void SetWideField(bool wide);
    bool WideField() const noexcept { return m_wideField; }
    // The edge of the image for cube edge n: n, or 1.5 n rounded up to a multiple of 32
    // for a wide field (768 for 512, 96 for 64, 32 for 16).
    static int ImageEdge(int n, bool wide) noexcept;
    // The file the volume on screen came from; empty when none is loaded.
    const std::filesystem::path& VolumePath() const noexcept { return m_volumePath; }

    // Forms m_slice and m_image for the current view frame and chooses g_exposureShift
    // when it is 0. Does nothing when no complete volume is loaded. Takes m_spectrum to
    // be the spectrum of a real volume, as LoadVolume leaves it: half of the slice is
    // the mirrored conjugate of the other half.
    void RenderSlice();
    void ShiftSlice();
    void TransformSlice();
    int LinearWeights(float fraction, float* weights);
    // Draws m_image at raster position (250, 100); needs a current OpenGL context.
    void DrawImage();

    // Draws the view frame as three coloured lines; needs a current OpenGL context.
    void DrawFrame();
    void RotateX(float degrees);
    void RotateY(float degrees);

    // In-place radix-2 discrete Hartley transform of `count` floats spaced `stride`
    // apart; a count of 0 or one that is not a power of two leaves the data unchanged.
    void HartleyTransform(float* data, unsigned int count, int stride);
    double Square(float value);

    std::int32_t m_nx = 0;
    std::int32_t m_ny = 0;
    std::int32_t m_nz = 0;
    std::int32_t m_imageWidth = 0;
    std::int32_t m_imageHeight = 0;
    // Element (i, j, k), i along the file's x axis, sits at (i * m_ny + j) * m_nz + k.
    AlignedArray<Complex> m_spectrum;
    // Column i, row j of the slice sits at i * m_imageHeight + j.
    AlignedArray<Complex> m_slice;
    // Row j, column i: three equal grey bytes at 3 * (j * m_imageWidth + i).
    AlignedArray<std::uint8_t> m_image;
    // The slice's backward transform along its rows (blocks of rows); m_sliceTransform
    // completes the 2-D transform along its columns.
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
    void PlanTransforms(int edge, VolumeTransform& volumeTransform);
    void FillCube(VolumeFileReader& reader);
    void SampleSlice(const Vec3& u, const Vec3& v, float gain);
    void FormImage();
    void ImportWisdomOnce();
    // Builds the current mode's spectrum from `reader`, positioned at the first voxel
    // of a volume of the extents already recorded, and readies the image for it.
    void LoadSpectrum(VolumeFileReader& reader);
    void LoadFastSpectrum(VolumeFileReader& reader);
    void LoadQualitySpectrum(VolumeFileReader& reader);
    // Sizes the image and the slice for the current field and plans the current mode's
    // slice transform for it, where that is not done yet. Throws std::bad_alloc.
    void PrepareImage();
    // True when the spectrum of the other mode can be made while this one is kept,
    // with room to spare.
    bool BothSpectraFit() const noexcept;
    std::int64_t VolumeMemoryBytes(int edge) const noexcept;
    std::string MemoryMessage(const std::filesystem::path& path, int edge) const;

    RenderMode m_renderMode = RenderMode::Fast;
    bool m_wideField = false;
    std::filesystem::path m_volumePath;
    QualitySpectrum m_qualitySpectrum;
    HalfSliceTransform m_halfSlice;
    // The width the fast slice transform was planned for.
    int m_fastSliceWidth = 0;
    // Per-axis stretch of the quality spectrum's frequencies: 1 for cubic voxels.
    std::array<float, 3> m_frequencyScale{1.0f, 1.0f, 1.0f};

    WorkerPool m_pool;
    SliceTransform m_sliceTransform;
    std::filesystem::path m_wisdomPath;
    bool m_wisdomRead = false;
    // The exposure the last image chose, the best guess for the next one's.
    std::int32_t m_lastChosenExposure = 0;
};

// The program's one renderer, shared by the view, the mouse handling and File Open.
extern CSpectrumRenderer g_renderer;

// The exposure exponent of the volume on screen; 0 means not chosen yet.
extern std::int32_t g_exposureShift;
