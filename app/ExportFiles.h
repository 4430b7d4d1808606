#pragma once

// Writing exported images through the output library: each file appears complete or
// not at all, and an existing file is replaced by a whole new one or left untouched.
// Each carries the pixel size of the volume on screen as its resolution. No export may
// replace the volume it shows: `volume`, the open volume's path (a series' folder stands
// for each of its files), is checked against every target before anything is written,
// as orvane-render checks its outputs against its input.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <span>

// An 8-bit greyscale PNG of width x height pixels, rows top first. Throws
// std::runtime_error (OutputError) with one line naming the file and the problem,
// also when the file is the volume or one of its files.
void ExportGreyPng(const QString& path, std::span<const std::uint8_t> rowsTopFirst, int width,
                   int height, const std::filesystem::path& volume = {});

// A single-channel 32-bit float TIFF, rows top first. Throws as ExportGreyPng.
void ExportFloatTiff(const QString& path, std::span<const float> rowsTopFirst, int width,
                     int height, const std::filesystem::path& volume = {});

// Checks, writing nothing, that every one of `paths` could be an export: not the
// volume or one of its files, not a folder, in a folder that exists. Throws
// OutputError naming the first that cannot.
void CheckExportTargets(const QStringList& paths, const std::filesystem::path& volume);
