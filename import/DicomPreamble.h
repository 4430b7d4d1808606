#pragma once

#include <filesystem>
#include <string>

// What keeps `file` from being handed to GDCM, as words to follow its quoted name, or an
// empty string when it is a regular file with the DICOM preamble ("DICM" at byte 128), a
// well-formed file meta information group after it (explicit-VR little-endian elements
// of group 0002 with known VRs and lengths inside the file, a transfer syntax among
// them), and data set elements whose lengths fit in the file and whose values are what
// GDCM's typed reads expect (DicomValueProblem). GDCM asserts (ends the program) on such
// malformed files and allocates whatever an element's length announces, so nothing that
// fails this check is handed to it.
std::string DicomStructureProblem(const std::filesystem::path& file);

// DicomStructureProblem's words for a file that is no DICOM file at all (no "DICM" at
// byte 128), as opposed to a DICOM file that is damaged.
extern const char* const kNoDicomPreamble;

inline bool HasWellFormedDicomPreamble(const std::filesystem::path& file) {
    return DicomStructureProblem(file).empty();
}
