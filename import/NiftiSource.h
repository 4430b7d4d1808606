#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a NIfTI-1 or NIfTI-2 volume (.nii, .nii.gz, or a .hdr/.img pair, each possibly
// gzipped; an ANALYZE 7.5 pair reads as NIfTI without orientation). Reads the header,
// checks it and the data's length, and returns a source that streams the volume
// `choice.frame` (else the first). Throws VolumeLoadError naming the file when it is not
// a readable NIfTI volume or has no such volume.
std::unique_ptr<CubeSource> OpenNiftiSource(const std::filesystem::path& path,
                                            const VolumeChoice& choice = {});
