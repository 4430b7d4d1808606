#pragma once

#include "renderer/RenderMode.h"

#include <cstdint>
#include <optional>

// The contrast of a volume's first image.
enum class FirstContrast {
    // The exposure exponent chosen from the first image's brightest value.
    ExposureRule,
    // The 0.5 / 99.5 percentile window of the first image, as Auto Contrast puts it.
    PercentileWindow,
};

// Everything a program chooses about how a renderer loads volumes and forms views, in
// one record: the viewer fills it from its settings, orvane-render from its options
// (for rendering and for --info alike), the benchmark from its cases, and each puts it
// in force with CSpectrumRenderer::ApplySettings, so that the same choices load and
// render the same way everywhere.
//
// A choice left unset is automatic: it is made from each volume as it is opened (see
// AutomaticMode and the members below), so that a .dat volume is shown exactly as
// File Open always has (the fast mode, no conversion, the exposure rule) and a volume
// of a scanner's format in the quality mode with the percentile window, converted
// from CT numbers where its values are CT numbers. A set choice forces itself on every
// volume. New members go here, with a default that changes nothing for .dat volumes,
// and are applied in ApplySettings.
struct RendererSettings {
    // How views are formed; automatic: AutomaticMode of the volume.
    std::optional<RenderMode> mode = std::nullopt;
    // An image of ImageEdge(n, true) pixels square instead of n.
    bool wideField = false;
    // Hounsfield units to attenuation: true for every volume, false for none;
    // automatic: volumes whose modality is CT, and those of the scanner formats that
    // state no modality and whose values HounsfieldCheck recognises.
    std::optional<bool> ctConversion = std::nullopt;
    // The first image's contrast; automatic: AutomaticFirstContrast of the volume.
    std::optional<FirstContrast> firstContrast = std::nullopt;
    // A volume that does not fit in memory is refused instead of binned.
    bool fullResolution = false;
    // Threads for loading and rendering, the calling thread included; 0 or less means
    // one per core.
    int threads = 0;
    // The memory a volume may take, in bytes; 0 or less means what the system has
    // available at each load.
    std::int64_t memoryBudget = 0;

    bool operator==(const RendererSettings&) const = default;
};

// The automatic choices for a volume that is (`datVolume`) or is not a .dat file: a
// .dat volume keeps the fast mode and the exposure rule it has always been shown with;
// every other format gets the quality mode, whose image is free of the fast mode's
// interpolation ghosts, and the percentile window, which suits values of any unit.
constexpr RenderMode AutomaticMode(bool datVolume) noexcept {
    return datVolume ? RenderMode::Fast : RenderMode::Quality;
}
constexpr FirstContrast AutomaticFirstContrast(bool datVolume) noexcept {
    return datVolume ? FirstContrast::ExposureRule : FirstContrast::PercentileWindow;
}
