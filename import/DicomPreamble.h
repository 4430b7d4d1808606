#pragma once

#include <filesystem>

// True when `file` is a regular file with the DICOM preamble ("DICM" at byte 128) and a
// well-formed file meta information group after it: explicit-VR little-endian elements
// of group 0002 with known VRs and lengths inside the file, a transfer syntax among
// them; and data set elements (up to the pixels) whose lengths fit in the file. GDCM
// asserts (ends the program) on some malformed meta groups and allocates whatever an
// element's length announces, so nothing that fails this check is handed to it.
bool HasWellFormedDicomPreamble(const std::filesystem::path& file);
