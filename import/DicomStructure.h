#pragma once

#include <filesystem>
#include <string>

// Checks the layout of a DICOM file before GDCM parses it: the 128-byte preamble and
// "DICM", a file meta group of explicit-VR elements, and a data set whose elements up to
// the pixel data are well formed in the transfer syntax the meta group names, with no
// declared length longer than the rest of the file. GDCM sizes every value at its
// declared length before reading it and stops at internal assertions on some malformed
// layouts, so a damaged file must not reach it.
//
// Returns an empty string for a file that may be given to GDCM, otherwise what is wrong
// in words that follow the file's name ("has no DICOM preamble"). Never throws.
std::string DicomStructureProblem(const std::filesystem::path& path) noexcept;
