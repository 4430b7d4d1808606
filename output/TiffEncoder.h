#pragma once

// A TIFF of 32-bit float samples, for analysis: one grey channel of IEEE floats, rows
// top first, uncompressed, encoded in memory like the other encoders so that libtiff's
// messages become part of the one line that reports a failure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The values of width x height pixels, rows top first, with `description` and
// `software` in the TIFF's ImageDescription and Software tags (ASCII; empty for none)
// and, with `pixelMillimetres` (the edge of a square pixel), X and Y resolutions in
// pixels per centimetre, TIFF's metric unit. Requires width, height >= 1,
// values.size() == width * height and a pixel size above 0; throws std::invalid_argument
// otherwise, std::runtime_error with libtiff's message when it fails.
std::vector<std::uint8_t> EncodeFloatTiff(std::span<const float> valuesTopFirst, int width,
                                          int height, const std::string& description = {},
                                          const std::string& software = {},
                                          std::optional<double> pixelMillimetres = std::nullopt);
