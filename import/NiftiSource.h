#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a NIfTI-1 or NIfTI-2 volume (.nii, .nii.gz, or a .hdr/.img pair, each possibly
// gzipped; an ANALYZE 7.5 pair reads as NIfTI without orientation). Reads the header,
// checks it and the data's length, and returns a source that streams the first volume.
// Throws VolumeLoadError naming the file when it is not a readable NIfTI volume.
std::unique_ptr<CubeSource> OpenNiftiSource(const std::filesystem::path& path);
