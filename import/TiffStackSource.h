#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a multi-page TIFF as a volume, one page per slice: grey 8-, 16- or 32-bit
// integers or 32- or 64-bit floats, every page the same size. The spacing comes from an
// ImageJ description when there is one (x and y from the resolution tags, z from
// "spacing="), and so do a hyperstack's channels and time points, of which
// `choice.channel` and `choice.frame` are read (the first of each unless chosen). Throws
// VolumeLoadError naming the file when it is not such a stack or has no such channel or
// time point.
std::unique_ptr<CubeSource> OpenTiffStackSource(const std::filesystem::path& path,
                                                const VolumeChoice& choice = {});
