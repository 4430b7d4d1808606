#pragma once

#include "renderer/CubeSource.h"
#include "renderer/RenderMode.h"

#include <cstdint>

// Everything a program chooses about how a renderer loads volumes and forms views, in
// one record: the viewer fills it from its settings, orvane-render from its options
// (for rendering and for --info alike), the benchmark from its cases, and each puts it
// in force with CSpectrumRenderer::ApplySettings, so that the same choices load and
// render the same way everywhere. Every default is the renderer's own, so that a
// record with nothing set renders a .dat volume exactly as File Open always has.
//
// Choices that are made from the volume when the user leaves them open are kept apart
// from the ones that force them: CT conversion is already such a pair (modality CT
// converts by itself; ctConversion forces it for every volume). New members go here,
// with a default that changes nothing, and are applied in ApplySettings.
struct RendererSettings {
    // How views are formed.
    RenderMode mode = RenderMode::Fast;
    // An image of ImageEdge(n, true) pixels square instead of n.
    bool wideField = false;
    // Hounsfield units to attenuation for every volume, not only those whose modality
    // is CT.
    bool ctConversion = false;
    // A volume that does not fit in memory is refused instead of binned.
    bool fullResolution = false;
    // Threads for loading and rendering, the calling thread included; 0 or less means
    // one per core.
    int threads = 0;
    // The memory a volume may take, in bytes; 0 or less means what the system has
    // available at each load.
    std::int64_t memoryBudget = 0;
    // The channel and time point read of a file that holds several, when a volume is
    // opened by its path (LoadVolume(path)); the first of each by default. A change of
    // mode reads the volume on screen again with the choice it was opened with.
    VolumeChoice volumeChoice{};

    bool operator==(const RendererSettings&) const = default;
};
