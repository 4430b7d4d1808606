#pragma once

// Image encoders that produce the bytes of a file in memory, for OutputSet to write.
// Encoding never touches the disk, so a full disk is reported by the writer in one
// line, and libpng's own messages end up in the exception rather than on stderr.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One PNG text chunk. The keyword is 1 to 79 printable ASCII characters without
// leading, trailing or doubled spaces; the text is UTF-8 (written as iTXt when it is
// not plain ASCII).
struct PngText {
    std::string keyword;
    std::string text;
};

// An 8-bit greyscale PNG of width x height pixels, rows top first; with
// `pixelMillimetres`, the edge of a square pixel, in a pHYs chunk (pixels per metre,
// rounded). Requires width, height >= 1, rowsTopFirst.size() == width * height and a
// pixel size above 0; throws std::invalid_argument otherwise or for a bad keyword,
// std::runtime_error when libpng fails (out of memory), with libpng's message.
std::vector<std::uint8_t> EncodeGreyPng(std::span<const std::uint8_t> rowsTopFirst, int width,
                                        int height, const std::vector<PngText>& text = {},
                                        std::optional<double> pixelMillimetres = std::nullopt);

// The values as little-endian float32, in order.
std::vector<std::uint8_t> EncodeFloat32(std::span<const float> values);
