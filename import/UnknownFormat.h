#pragma once

#include <filesystem>

// Refuses a file that no format claims and whose name does not end in .dat: it would
// otherwise be read as a .dat file and get that format's messages (an impossible
// extent) for what is text or another program's format. Files of formats the program
// knows of but does not read (MINC's NetCDF and HDF5, Philips PAR/REC) are named as
// such. A file whose start cannot be read is left to the .dat reader, which says why.
// Throws VolumeLoadError naming the file.
void RefuseUnknownFormat(const std::filesystem::path& path);
