#pragma once

#include <cstdint>
#include <filesystem>

// The peak resident memory, in bytes, of a fresh process that does nothing but load
// `volume` into a renderer with `threads` threads; -1 when the child failed.
std::int64_t PeakMemoryOfLoad(const std::filesystem::path& volume, int threads,
                              const std::filesystem::path& wisdom);

// The same for opening `volume` as the program does (any format, OpenVolumeSource and
// OpenVolume).
std::int64_t PeakMemoryOfOpen(const std::filesystem::path& volume, int threads,
                              const std::filesystem::path& wisdom);

// The same for a load in the quality mode.
std::int64_t PeakMemoryOfQualityLoad(const std::filesystem::path& volume, int threads,
                                     const std::filesystem::path& wisdom);
