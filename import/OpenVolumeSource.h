#pragma once

#include "renderer/CubeSource.h"

#include <filesystem>
#include <memory>

// Opens any volume the program reads with the reader of its format (see
// DetectVolumeFormat and the format table): checks and describes it, reading no more
// than its header and what it needs to place the volume. A .dat file becomes a
// DatCubeSource, checked by the .dat rules with the .dat messages. Of a file of several
// channels or volumes, `choice` picks the one read (the first of each when left at 0).
// Throws VolumeLoadError naming the file and the problem (also when it has no such
// channel or volume); nothing else is touched.
std::unique_ptr<CubeSource> OpenVolumeSource(const std::filesystem::path& path,
                                             const VolumeChoice& choice = {});
