#pragma once

#include "renderer/CubeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <string>

// What --info prints about a checked volume: one "name: value" line each for the file,
// format, extents, type, spacing, orientation, rescale, modality and note, then what a
// render with `renderer`'s settings and the memory available now would load and write:
// the cube edge (after any binning), the image size, the image's pixel size, the mode
// and field, and the memory the renderer would hold (with the binning, or that the
// volume is too large to load). Throws VolumeLoadError for a shape the renderer refuses.
std::string DescribeVolume(const CubeSource& source, const CSpectrumRenderer& renderer);
// The line --info prints last: whether a render with `renderer`'s settings converts the
// volume's CT numbers, and whether because its values were recognised as such. Reads
// `source` through when its values decide (a source of its own, then); voxels that
// cannot be read make the line say so instead.
std::string DescribeCtDecision(CubeSource& source, const CSpectrumRenderer& renderer);
