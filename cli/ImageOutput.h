#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes an 8-bit greyscale PNG of width x height pixels, rows top first. The file
// appears complete or not at all. Throws std::runtime_error naming the file.
void WriteGreyPng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rowsTopFirst,
                  int width, int height);

// Writes floats as little-endian float32, all or nothing. Throws std::runtime_error.
void WriteFloat32(const std::filesystem::path& path, const std::vector<float>& values);
