#pragma once

#include "renderer/CubeSource.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>

// The file formats the program reads.
enum class VolumeFormat { Dat, Nifti, Nrrd, MetaImage, Tiff, Dicom };

// The first bytes of a file, where the formats look for their signs.
struct FileStart {
    // The first bytes of a file that is not gzip-compressed; empty for one that is.
    std::string plain;
    // The first bytes after decompressing a gzip-compressed file; empty otherwise.
    std::string gunzipped;
};

// One row of the format table: everything the program knows of a format outside its
// reader. The File Open filter, orvane-render's usage text and the fuzzer's file names
// are made from these rows.
struct VolumeFormatRow {
    VolumeFormat format;
    // The format's name as --info and the usage text show it ("NIfTI").
    const char* name;
    // The File Open dialog's name for its files ("NIfTI Files").
    const char* filterName;
    // The endings its files go by when their content does not tell, lower case, with
    // the dot (".nii.gz").
    std::span<const char* const> extensions;
    // A certain sign in the first bytes, such as a magic number; null for none.
    bool (*signature)(const FileStart& start);
    // A weaker sign, looked for only when no format's signature is found; null for none.
    bool (*hint)(const FileStart& start);
    // A folder is a volume of this format.
    bool readsFolders;
    // Opens and checks a file (or folder) of this format, reading no more than its
    // header and what it needs to place the volume. Throws VolumeLoadError naming the
    // file and the problem.
    // Of a file of several channels or volumes, `choice` picks the one read; a format
    // of one volume refuses any other than the first.
    std::unique_ptr<CubeSource> (*open)(const std::filesystem::path& path,
                                        const VolumeChoice& choice);
};

// Every format, .dat first and then as the File Open dialog lists them.
std::span<const VolumeFormatRow> VolumeFormats() noexcept;

// The row of `format`.
const VolumeFormatRow& VolumeFormatRowOf(VolumeFormat format) noexcept;

// The format of `path`: a folder is of the format that reads folders; a file is told by
// its content first (every row's signature, then every row's hint, in the table's
// order), then by its extension, and anything else is a .dat file. Never throws: a file
// that cannot be read goes by its name, and its reader says what is wrong.
VolumeFormat DetectVolumeFormat(const std::filesystem::path& path);

// The format's name as the file dialog and --info show it.
const char* VolumeFormatName(VolumeFormat format) noexcept;
