#include "cli/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

const char* const kRenderUsage =
    "usage: orvane-render VOLUME.dat [--drag DX,DY]... -o OUT.png [--raw OUT.f32]\n"
    "                     [--threads N] [--quality] [--wide] [--ct] [--full-resolution]\n"
    "       orvane-render VOLUME --info\n"
    "\n"
    "Renders the projection of a volume as File Open shows it, then applies each --drag\n"
    "step in order as a right-button drag of DX pixels right and DY pixels down would\n"
    "(one degree per pixel). The volume may be a .dat file, NIfTI (.nii, .nii.gz,\n"
    ".hdr/.img), NRRD (.nrrd, .nhdr), MetaImage (.mha, .mhd), a TIFF stack, or a DICOM\n"
    "series given by one of its files or by its folder.\n"
    "\n"
    "  -o OUT.png       the final image, 8-bit greyscale, N x N\n"
    "  --raw OUT.f32    also the real parts of the final slice, N x N little-endian\n"
    "                   float32 in the same pixel order as the PNG\n"
    "  --drag DX,DY     one drag step; may be given many times, values may be negative\n"
    "  --threads N      threads for loading and rendering (default: one per core);\n"
    "                   the image does not depend on it\n"
    "  --quality        form views in the quality mode: no copies of the volume\n"
    "                   wrapping in, at a few times the cost of a view\n"
    "  --wide           a wide field: an image of 1.5 N x 1.5 N pixels of the same\n"
    "                   size, so that oblique views of a full cube do not wrap\n"
    "  --ct             convert Hounsfield units to attenuation relative to water\n"
    "                   (air 0, water 1000) for every format; CT series always are\n"
    "  --full-resolution  refuse a volume too large for the memory, with what it\n"
    "                   needs, instead of binning it to fit\n"
    "  --info           print the volume's extents, type, spacing, orientation,\n"
    "                   rescale, cube edge and memory instead of rendering it\n"
    "  --help           show this help\n"
    "  --version        show the version\n";

namespace {

float ParseNumber(const std::string& text, const std::string& whole) {
    float value = 0.0f;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (!text.empty() && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last || !std::isfinite(value)) {
        throw std::invalid_argument("--drag needs two numbers as DX,DY, not \"" + whole + "\"");
    }
    return value;
}

DragStep ParseDrag(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) {
        throw std::invalid_argument("--drag needs two numbers as DX,DY, not \"" + text + "\"");
    }
    return DragStep{ParseNumber(text.substr(0, comma), text),
                    ParseNumber(text.substr(comma + 1), text)};
}

constexpr int kMaxThreads = 1024;

int ParseThreads(const std::string& text) {
    int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < 1 || value > kMaxThreads) {
        throw std::invalid_argument("--threads needs a whole number from 1 to " +
                                    std::to_string(kMaxThreads) + ", not \"" + text + "\"");
    }
    return value;
}

} // namespace

RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    auto valueOf = [&args](std::size_t& i) -> const std::string& {
        if (i + 1 >= args.size()) {
            throw std::invalid_argument(args[i] + " needs a value");
        }
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--ct") {
            options.ctConversion = true;
        } else if (arg == "--full-resolution") {
            options.fullResolution = true;
        } else if (arg == "-o" || arg == "--output") {
            options.pngOut = valueOf(i);
        } else if (arg == "--raw") {
            options.rawOut = valueOf(i);
        } else if (arg == "--drag") {
            options.drags.push_back(ParseDrag(valueOf(i)));
        } else if (arg.rfind("--drag=", 0) == 0) {
            options.drags.push_back(ParseDrag(arg.substr(7)));
        } else if (arg == "--threads") {
            options.threads = ParseThreads(valueOf(i));
        } else if (arg.rfind("--threads=", 0) == 0) {
            options.threads = ParseThreads(arg.substr(10));
        } else if (arg == "--quality") {
            options.quality = true;
        } else if (arg == "--wide") {
            options.wide = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw std::invalid_argument("unknown option " + arg);
        } else if (options.volume.empty()) {
            options.volume = arg;
        } else {
            throw std::invalid_argument("only one volume can be rendered, \"" + arg +
                                        "\" is one too many");
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.volume.empty()) {
        throw std::invalid_argument("no volume given");
    }
    if (options.pngOut.empty() && !options.info) {
        throw std::invalid_argument("no output given (-o OUT.png)");
    }
    return options;
}
