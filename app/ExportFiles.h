#pragma once

// Writing exported images. Each file appears complete or not at all: it is written
// under a unique temporary name beside the target and renamed over it only once
// complete, so an existing file is replaced by a whole new one or left untouched.

#include <QString>

#include <cstdint>
#include <span>

// An 8-bit greyscale PNG of width x height pixels, rows top first. Throws
// std::runtime_error naming the file and the problem.
void WriteGreyPngFile(const QString& path, std::span<const std::uint8_t> rowsTopFirst, int width,
                      int height);

// A single-channel 32-bit IEEE float TIFF, rows top first, uncompressed. Throws
// std::runtime_error naming the file and the problem.
void WriteFloatTiffFile(const QString& path, std::span<const float> rowsTopFirst, int width,
                        int height);
