#pragma once

// The keyword arguments of orvane.open and orvane.from_array as the renderer's one
// settings record, and how a Python volume's renderer puts it in force: through
// ApplySettings, as the viewer, orvane-render and --info do.

#include "renderer/RendererSettings.h"

#include <optional>

class CSpectrumRenderer;

// quality: the quality mode, False the fast mode, None the programs' automatic choice
// (fast for .dat, quality for the rest); wide: the wide field; ct: Hounsfield units
// converted for every volume, False for none, None the automatic choice (DICOM CT and
// volumes recognised as CT numbers);
// threads: 0 for one per core. Throws std::invalid_argument for a thread count below 0
// or above the programs' most.
RendererSettings VolumeSettingsOf(std::optional<bool> quality, bool wide, std::optional<bool> ct,
                                  bool fullResolution, int threads);

// Puts `settings` into a renderer that holds no volume yet, with the plans the programs
// remember (so that a view's floats are theirs) and an exposure of its own. Throws
// std::bad_alloc when the threads' scratch cannot be had.
void ApplyVolumeSettings(CSpectrumRenderer& renderer, const RendererSettings& settings);
