#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether `frame`, the bytes of one RLE-compressed DICOM image (its fragments one after
// another), is what the RLE transfer syntax describes for an image of `pixels` pixels of
// `segments` bytes each: a 64-byte header giving the number of segments and where each
// starts (the first at 64, each after the one before, all inside the frame), and
// segments that each decode to exactly `pixels` bytes with at most one byte of padding
// left over. GDCM's RLE decoder reads past its buffers and asserts on frames that are
// not, so only frames that pass are handed to it. Returns what is wrong, as words to
// follow the file's quoted name, or an empty string.
std::string RleFrameProblem(std::string_view frame, std::size_t pixels, std::size_t segments);
