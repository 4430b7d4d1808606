#pragma once

#include "renderer/CubeSource.h"

#include <string>

// What --info prints about a checked volume: one "name: value" line each for the file,
// format, extents, type, spacing, orientation, rescale, modality, note, cube edge and
// the memory the renderer would hold for it at full resolution.
std::string DescribeVolume(const CubeSource& source);
