#pragma once

#include "import/DataStream.h"

#include <filesystem>
#include <memory>

// The numbers of a text data block (NRRD's "ascii" encoding), from `offset` of `file`
// on, handed out as native float64 values, one per number, so that the readers treat
// them as stored doubles. Numbers are separated by white space or commas; a word that
// is not a finite number is refused, naming the file. Only a bounded buffer is held.
// Throws VolumeLoadError naming the file when it is not a regular file or cannot be
// opened.
std::unique_ptr<DataStream> OpenTextDataStream(const std::filesystem::path& file,
                                               std::uint64_t offset);
