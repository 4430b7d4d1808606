#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a NRRD volume: a .nrrd with its data attached, or a .nhdr header naming a
// detached data file; raw or gzip encoding, either byte order, 3-D or 4-D (the first
// volume). Throws VolumeLoadError naming the file when it is not a readable NRRD volume.
std::unique_ptr<CubeSource> OpenNrrdSource(const std::filesystem::path& path);
