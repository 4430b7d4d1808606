#include "python/VolumeSettings.h"

#include "renderer/RenderMode.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/support/WisdomLocation.h"

#include <stdexcept>
#include <string>

void ApplyVolumeSettings(CSpectrumRenderer& renderer, const VolumeSettings& settings) {
    if (settings.threads < 0) {
        throw std::invalid_argument("threads must be 0 (one per core) or more, not " +
                                    std::to_string(settings.threads));
    }
    renderer.KeepOwnExposure();
    renderer.SetThreadCount(settings.threads);
    renderer.SetWisdomPath(DefaultWisdomPath());
    renderer.SetRenderMode(settings.quality ? RenderMode::Quality : RenderMode::Fast);
    renderer.SetWideField(settings.wide);
    renderer.SetCtConversion(settings.ctConversion);
    renderer.SetFullResolution(settings.fullResolution);
}
