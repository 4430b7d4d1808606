#pragma once

#include <filesystem>
#include <string>

// The file formats the program reads.
enum class VolumeFormat { Dat, Nifti, Nrrd, MetaImage, Tiff, Dicom };

// The format of `path`, told by its content first: NIfTI's and ANALYZE's header size
// (also inside gzip), "NRRD000", MetaImage's NDims and ElementDataFile lines, TIFF's
// byte-order mark, DICOM's "DICM" at byte 128; a folder is a DICOM series. A file
// without any of these goes by its extension (.nii, .nii.gz, .hdr, .img, .nrrd, .nhdr,
// .mha, .mhd, .tif, .tiff, .dcm), and anything else is a .dat file. Never throws: a
// file that cannot be read goes by its name, and its reader says what is wrong.
VolumeFormat DetectVolumeFormat(const std::filesystem::path& path);

// The format's name as the file dialog and --info show it.
const char* VolumeFormatName(VolumeFormat format) noexcept;
