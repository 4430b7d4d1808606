#pragma once

// What decides how a Python volume is loaded and rendered, as the keyword arguments of
// orvane.open and orvane.from_array give it, and the one function that puts it into a
// renderer before the load.

#include <cstdint>

class CSpectrumRenderer;

struct VolumeSettings {
    // The quality mode (the viewer's View > High Quality); the viewer's default is off.
    bool quality = false;
    // A 1.5 N x 1.5 N image (View > Wide Field).
    bool wide = false;
    // Hounsfield units to attenuation for every volume, not only those a file marks CT.
    bool ctConversion = false;
    // Refuse a volume that does not fit in memory instead of binning it.
    bool fullResolution = false;
    // Threads for loading and rendering; 0 means one per core.
    int threads = 0;
};

// Puts `settings` into a renderer that holds no volume yet, with the plans the
// programs remember (so that a view's floats are theirs) and an exposure of its own.
// Throws std::invalid_argument for a negative thread count and std::bad_alloc when
// the threads' scratch cannot be had.
void ApplyVolumeSettings(CSpectrumRenderer& renderer, const VolumeSettings& settings);
