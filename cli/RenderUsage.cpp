/*
 * Builds the --help text as one string from two fixed texts with a generated list between them.
 * RenderUsage joins them in reading order: synopsis, volume formats, options. FormatLines walks
 * the table from VolumeFormats() on each call, so a row added there shows up in the help without
 * an edit here, while the option texts are plain literals that have to be changed by hand along
 * with an option or its default. The blank lines between the parts belong to the parts themselves:
 * the synopsis and the format list each end with an empty line.
 */
#include "cli/RenderOptions.h"

#include "import/VolumeFormat.h"

#include <string>

namespace {

// The adjacent literals form one string, so each line needs its own line end. Continuation lines
// are indented by the width of "usage: orvane-render " (7 + 13 + 1 = 21 characters), which puts
// the options under VOLUME.dat; the --info form is indented by 7, under the program name.
const char* const kSynopsis =
    "usage: orvane-render VOLUME.dat [--drag DX,DY]... -o OUT.png [--raw OUT.f32]\n"
    "                     [--view NAME] [--turntable N[,AXIS] | --views FILE [--angles]]\n"
    "                     [--window MIN,MAX | --auto-contrast | --exposure-rule]\n"
    "                     [--exposure-step K] [--invert] [--quality | --fast] [--wide]\n"
    "                     [--ct | --no-ct] [--full-resolution]\n"
    "                     [--threads N] [--quiet] [--json]\n"
    "       orvane-render VOLUME --info\n"
    "\n"
    "Renders the projection of a volume as File Open shows it (the same mode, CT\n"
    "conversion and first contrast), then applies each --drag\n"
    "step in order as a right-button drag of DX pixels right and DY pixels down would\n"
    "(one degree per pixel). The volume is loaded once for every frame.\n"
    "\n";

// After the formats.
const char* const kOptions =
    "Output:\n"
    "  -o OUT           the final image; the extension decides the format:\n"
    "                   .png 8-bit greyscale as the view shows it, .tif/.tiff the real\n"
    "                   parts as 32-bit floats, .f32 the real parts as raw little-endian\n"
    "                   float32; - writes a single PNG to standard output\n"
    "  --raw OUT.f32    also the real parts of the final slice, N x N little-endian\n"
    "                   float32 in the same pixel order as the PNG\n"
    "\n"
    "Views:\n"
    "  --drag DX,DY     one drag step; may be given many times, values may be negative\n"
    "  --view NAME      start from front, back, left, right, top or bottom instead of\n"
    "                   the default view\n"
    "  --turntable N[,AXIS]\n"
    "                   N frames evenly spaced over a full turn after the drags, about\n"
    "                   y (the default, as a right drag) or x (as a downward drag);\n"
    "                   OUT gets a frame number before its extension: turn-000.png ...\n"
    "  --views FILE     one numbered frame per line of FILE (- for standard input):\n"
    "                   DX,DY, a drag step after the start view and the drags; blank\n"
    "                   lines and lines starting with # are skipped\n"
    "  --angles         the lines of FILE are yaw,pitch in degrees instead: the view\n"
    "                   tilted by pitch about x, then turned by yaw about y\n"
    "\n"
    "Contrast (default: the exposure rule for .dat, the percentile window else):\n"
    "  --window MIN,MAX real part MIN shows black, MAX white, linear between\n"
    "  --auto-contrast  the window from the 0.5 and 99.5 percentiles of the first\n"
    "                   frame's real parts, kept for every frame\n"
    "  --exposure-rule  the exposure exponent chosen from the first image's brightest\n"
    "                   value, as .dat volumes get it, for every format\n"
    "  --exposure-step K  K exposure steps brighter (K < 0: darker) than the rule's;\n"
    "                   implies --exposure-rule\n"
    "  --invert         dense shows dark, as on a film\n"
    "\n"
    "Projection (default: the fast mode for .dat, the quality mode for the rest):\n"
    "  --quality        form views in the quality mode: no copies of the volume\n"
    "                   wrapping in, at a few times the cost of a view\n"
    "  --fast           form views in the fast mode: one trilinear sample of the\n"
    "                   spectrum per pixel, quickest, with faint interpolation ghosts\n"
    "  --wide           a wide field: an image of 1.5 N x 1.5 N pixels of the same\n"
    "                   size, so that oblique views of a full cube do not wrap\n"
    "\n"
    "Volume:\n"
    "  --ct             convert Hounsfield units to attenuation for every volume\n"
    "  --no-ct          convert no volume, not even DICOM CT (the default converts\n"
    "                   DICOM CT and volumes whose values are recognised as CT numbers)\n"
    "  --full-resolution  refuse a volume that does not fit in memory, with the memory\n"
    "                   it needs, instead of binning it\n"
    "  --info           print the volume's extents, type, spacing, orientation and\n"
    "                   rescale, and the cube edge, image size and memory that a render\n"
    "                   with the same options has, instead of rendering it\n"
    "\n"
    "Running:\n"
    "  --threads N      threads for loading and rendering (default: one per core);\n"
    "                   the image does not depend on it\n"
    "  --quiet          no progress line (it only appears on a terminal)\n"
    "  --json           one JSON line per written file on standard output: path,\n"
    "                   frame, view, contrast, milliseconds\n"
    "  --help           show this help\n"
    "  --version        show the version\n";

// The formats from the format table, one line each: its name and the endings it goes by.
std::string FormatLines() {
    std::string text = "Volumes (told by their content first, then by their ending):\n";
    // Rows are listed in the table's own order; nothing is sorted or left out here.
    for (const VolumeFormatRow& row : VolumeFormats()) {
        std::string line = "  " + std::string(row.name);
        // Brings the line to exactly 13 characters, so that the endings of every row start in the
        // same column. A name of 5 characters makes 7 with its indent and gets 6 blanks. Resizing
        // also cuts: a name needs at most 10 characters to keep a blank before the endings, and
        // past 11 it loses its tail. This has to happen before the endings are added, or they
        // would be cut too.
        line.resize(13, ' ');
        // The blank goes in front of each ending but the first, so three endings get two blanks
        // and the line has none trailing.
        for (std::size_t i = 0; i < row.extensions.size(); ++i) {
            line += (i == 0 ? "" : " ") + std::string(row.extensions[i]);
        }
        if (row.readsFolders) {
            line += ", or a series' folder";
        }
        // Each row is built in a string of its own because the padding above counts from the start
        // of the string; applied to the whole text it would cut the text to 13 characters.
        text += line + "\n";
    }
    // The extra line end makes the empty line before the options.
    return text + "\n";
}

} // namespace

std::string RenderUsage() {
    // The parts are joined without separators, so a text added between them must bring its own
    // line ends.
    return std::string(kSynopsis) + FormatLines() + kOptions;
}
