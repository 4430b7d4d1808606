#pragma once

// Reading and writing the files orvane-render produces, for tests: 8-bit greyscale
// PNGs and raw little-endian float32.

#include <cstdint>
#include <filesystem>
#include <vector>

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rows; // top row first
};

// Reads a PNG as 8-bit grey. Throws std::runtime_error naming the file when it cannot
// be read or is not greyscale.
GreyImage ReadGreyPng(const std::filesystem::path& path);

// Writes `image` as an 8-bit greyscale PNG. Throws std::runtime_error naming the file.
void WriteGreyPngFile(const std::filesystem::path& path, const GreyImage& image);

// Reads a whole file of float32 values; an unreadable file reads as none.
std::vector<float> ReadFloat32(const std::filesystem::path& path);
