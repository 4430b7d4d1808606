#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a NRRD volume: a .nrrd with its data attached, or a .nhdr header naming a
// detached data file; raw, gzip or ascii encoding, either byte order, 3-D or 4-D (the
// volume `choice.frame`, else the first). Throws VolumeLoadError naming the file when it
// is not a readable NRRD volume or has no such volume.
std::unique_ptr<CubeSource> OpenNrrdSource(const std::filesystem::path& path,
                                           const VolumeChoice& choice = {});
