#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a multi-page TIFF as a volume, one page per slice: grey 8- or 16-bit integers or
// 32-bit floats, every page the same size. The spacing comes from an ImageJ description
// when there is one (x and y from the resolution tags, z from "spacing="). Throws
// VolumeLoadError naming the file when it is not such a stack.
std::unique_ptr<CubeSource> OpenTiffStackSource(const std::filesystem::path& path);
