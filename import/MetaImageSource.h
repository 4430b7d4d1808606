#pragma once

#include "renderer/CubeSource.h"

#include <memory>

// Opens a MetaImage volume: a .mha with its data attached, or a .mhd header naming a
// raw data file; uncompressed or zlib-compressed, either byte order, 3-D or 4-D (the
// volume `choice.frame`, else the first). Throws VolumeLoadError naming the file when it
// is not a readable MetaImage volume or has no such volume.
std::unique_ptr<CubeSource> OpenMetaImageSource(const std::filesystem::path& path,
                                                const VolumeChoice& choice = {});

// True when `start` (a file's first bytes) looks like a MetaImage header: "key = value"
// lines among which NDims and ElementDataFile appear.
bool LooksLikeMetaImage(const std::string& start);
