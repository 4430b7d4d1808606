#pragma once

#include <optional>
#include <string>
#include <vector>

// What orvane-render was asked to do.
struct DragStep {
    float dx = 0.0f;
    float dy = 0.0f;
};

struct RenderOptions {
    std::string volume;
    std::string pngOut;
    std::optional<std::string> rawOut;
    std::vector<DragStep> drags;
    // Threads for loading and rendering; 0 means one per core.
    int threads = 0;
    // The quality mode (the desktop program's View > High Quality).
    bool quality = false;
    // A 1.5 N x 1.5 N image (View > Wide Field).
    bool wide = false;
    // Print the volume's description instead of rendering it.
    bool info = false;
    // Hounsfield units to attenuation for every format, not only CT (--ct).
    bool ctConversion = false;
    // Refuse a volume that does not fit instead of binning it (--full-resolution).
    bool fullResolution = false;
    bool help = false;
    bool version = false;
};

// Parses the command line (without the program name). Throws std::invalid_argument
// with a one-line message when it is malformed.
RenderOptions ParseRenderOptions(const std::vector<std::string>& args);

extern const char* const kRenderUsage;
