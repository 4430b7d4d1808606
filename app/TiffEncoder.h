#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The bytes of a single-channel 32-bit IEEE float TIFF of width x height pixels,
// rows top first, uncompressed, one strip. Requires width, height >= 1 and
// values.size() == width * height; throws std::invalid_argument otherwise and
// std::runtime_error when libtiff fails.
std::vector<std::uint8_t> EncodeFloatTiff(std::span<const float> rowsTopFirst, int width,
                                          int height);
