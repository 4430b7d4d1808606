#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens the DICOM series that `path` belongs to: a file of it, or the folder that holds
// it (then the series with the most images). The images are put in order by their
// position along the slice normal, and the slice spacing comes from those positions.
// Throws VolumeLoadError naming the file or folder when there is no series, a slice is
// missing, two share a position, the spacing is uneven or the images do not match.
std::unique_ptr<CubeSource> OpenDicomSeriesSource(const std::filesystem::path& path);
