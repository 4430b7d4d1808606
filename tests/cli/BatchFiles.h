#pragma once

// Running orvane-render and reading back what it wrote, for the batch tests.

#include "tests/support/ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// orvane-render with these arguments; standard input from `input` when given.
ChildResult RunRender(const std::vector<std::string>& args,
                      const std::filesystem::path& input = {});

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path);

// The text chunks of a PNG (tEXt and iTXt), keyword -> text.
std::map<std::string, std::string> PngTexts(const std::filesystem::path& path);

// A single-channel 32-bit float TIFF read with libtiff: its size and values, rows top first.
struct FloatTiff {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> values;
    std::string description;
};
FloatTiff ReadFloatTiff(const std::filesystem::path& path);

// A raw float32 file's values (the test host is little-endian).
std::vector<float> RawFloats(const std::filesystem::path& path);

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// An 8-bit greyscale PNG's pixels, rows top first.
struct GreyPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rows;
};
GreyPixels ReadGreyPixels(const std::filesystem::path& path);

// A string with every "{dir}" replaced by `dir`.
std::string WithDir(const std::string& text, const std::filesystem::path& dir);
