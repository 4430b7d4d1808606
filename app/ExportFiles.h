#pragma once

// Writing exported images through the output library: each file appears complete or
// not at all, and an existing file is replaced by a whole new one or left untouched.
// Each carries the pixel size of the volume on screen as its resolution.

#include <QString>

#include <cstdint>
#include <span>

// An 8-bit greyscale PNG of width x height pixels, rows top first. Throws
// std::runtime_error (OutputError) with one line naming the file and the problem.
void ExportGreyPng(const QString& path, std::span<const std::uint8_t> rowsTopFirst, int width,
                   int height);

// A single-channel 32-bit float TIFF, rows top first. Throws as ExportGreyPng.
void ExportFloatTiff(const QString& path, std::span<const float> rowsTopFirst, int width,
                     int height);
