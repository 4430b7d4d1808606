#pragma once

#include "renderer/CubeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <string>

// What --info prints about a checked volume: one "name: value" line each for the file,
// format, extents, type, spacing, orientation, rescale, modality, note, cube edge, the
// image's pixel size and the memory the renderer would hold for it at full resolution,
// with the binning `renderer`'s settings and the memory available would apply. Throws
// VolumeLoadError for a shape the renderer refuses.
std::string DescribeVolume(const CubeSource& source, const CSpectrumRenderer& renderer);
