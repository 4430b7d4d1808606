/*
 * Turns Python's keyword arguments into a settings record and applies such a record to a renderer.
 * The first step checks the thread count alone; the second must run before a volume is opened.
 */
#include "python/VolumeSettings.h"

#include "renderer/SpectrumRenderer.h"
#include "renderer/support/WisdomLocation.h"

#include <stdexcept>
#include <string>

namespace {

// As orvane-render's --threads allows.
constexpr int kMostThreads = 1024;

} // namespace

RendererSettings VolumeSettingsOf(std::optional<bool> quality, bool wide, std::optional<bool> ct,
                                  bool fullResolution, int threads) {
    if (threads < 0 || threads > kMostThreads) {
        throw std::invalid_argument("threads needs a whole number from 0 (one per core) to " +
                                    std::to_string(kMostThreads) + ", not " +
                                    std::to_string(threads));
    }
    RendererSettings settings;
    // No value leaves the record's default mode.
    if (quality) {
        settings.mode = *quality ? RenderMode::Quality : RenderMode::Fast;
    }
    settings.wideField = wide;
    settings.ctConversion = ct;
    settings.fullResolution = fullResolution;
    settings.threads = threads;
    return settings;
}

void ApplyVolumeSettings(CSpectrumRenderer& renderer, const RendererSettings& settings) {
    renderer.KeepOwnExposure();
    // Set before ApplySettings, so that any planning from there on finds the remembered plans.
    renderer.SetWisdomPath(DefaultWisdomPath());
    renderer.ApplySettings(settings);
}
