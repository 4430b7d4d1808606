#pragma once

// The formats orvane-render writes, told apart by the output name's extension.

#include <filesystem>
#include <optional>

// The most files one run writes: each is held, and has a temporary file of its own,
// until all are complete.
inline constexpr int kMaxOutputFiles = 1000;

enum class ImageFormat {
    GreyPng,    // .png: the image as the view shows it, 8-bit grey
    FloatTiff,  // .tif, .tiff: the real parts, 32-bit float
    RawFloat32, // .f32: the real parts, little-endian float32 without a header
};

// The format `path`'s extension names (letter case ignored); nullopt for any other.
std::optional<ImageFormat> ImageFormatOf(const std::filesystem::path& path);

// The format of -o: as the extension names it, or a PNG for standard output ("-") and
// for a device or pipe that exists (/dev/null, a FIFO), whose name has no extension to
// tell; nullopt otherwise.
std::optional<ImageFormat> OutputFormatOf(const std::filesystem::path& path);

// Which file a frame of a series goes to: `pattern` with "-" and the zero-padded frame
// number put before its extension, in the file name only ("turn.png", frame 7 of 36:
// "turn-007.png"). At least three digits, as many as the largest number needs.
std::filesystem::path NumberedName(const std::filesystem::path& pattern, int frame, int frames);
