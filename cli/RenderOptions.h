#pragma once

#include "renderer/Contrast.h"
#include "renderer/FrameRender.h"
#include "renderer/RendererSettings.h"
#include "renderer/ViewPreset.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A full turn in evenly spaced frames, about the screen's vertical axis (as a right
// drag turns) or its horizontal one (a downward drag).
struct Turntable {
    enum class Axis { Y, X };
    int frames = 0;
    Axis axis = Axis::Y;
};

// What orvane-render was asked to do.
struct RenderOptions {
    std::string volume;
    // The image, or the pattern its frames are numbered from; "-" for standard output.
    std::string output;
    std::optional<std::string> rawOut;
    std::vector<DragStep> drags;
    std::optional<ViewPreset> view;
    std::optional<Turntable> turntable;
    // One view per line; "-" for standard input.
    std::optional<std::string> viewsFile;
    // The views file gives yaw,pitch angles instead of drag steps.
    bool angles = false;

    std::optional<DisplayWindow> window;
    bool autoContrast = false;
    bool invert = false;
    // Exposure steps brighter (positive) or darker than the one the first image chose.
    int exposureStep = 0;

    // Hounsfield units to attenuation for every volume (--ct) or none (--no-ct);
    // neither: DICOM CT and the volumes recognised as CT numbers.
    bool ctConversion = false;
    bool noCtConversion = false;
    // The exposure rule as the first contrast, for every format (--exposure-rule).
    bool exposureRule = false;
    // Refuse a volume that does not fit in memory instead of binning it.
    bool fullResolution = false;
    // Print the volume's description instead of rendering it.
    bool info = false;
    // The quality mode (the desktop program's View > High Quality) or the fast mode
    // for every volume; neither: the fast mode for .dat, the quality mode for the rest.
    bool quality = false;
    bool fast = false;
    // A 1.5 N x 1.5 N image (View > Wide Field).
    bool wide = false;

    // No progress line, even on a terminal.
    bool quiet = false;
    // One JSON line per written file on standard output.
    bool json = false;
    // Threads for loading and rendering; 0 means one per core.
    int threads = 0;
    bool help = false;
    bool version = false;
};

// A command line that cannot be carried out as given: reported with a pointer to
// --help and exit code 2, like a malformed one.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Parses the command line (without the program name). Throws std::invalid_argument
// with a one-line message when it is malformed or asks for something contradictory.
RenderOptions ParseRenderOptions(const std::vector<std::string>& args);

// The renderer's settings that `options` ask for, for rendering and for --info alike.
RendererSettings RendererSettingsOf(const RenderOptions& options);

// The --help text; the formats it lists come from the format table.
std::string RenderUsage();
