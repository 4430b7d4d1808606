// The format table. A file's format is told by what it holds before what it is called:
// magic numbers first (NRRD's "NRRD000", TIFF's byte-order mark, DICOM's "DICM" at byte
// 128, which decides where a TIFF header fills the preamble before it), then the weaker signs
// (NIfTI's and ANALYZE's header size, also inside gzip; MetaImage's NDims and ElementDataFile
// lines), then the extension. A gzip-compressed file shows only its decompressed start, and only
// NIfTI looks there.

#include "import/VolumeFormat.h"

#include "import/DataStream.h"
#include "import/DatCubeSource.h"
#include "import/DicomSeriesSource.h"
#include "import/HeaderText.h"
#include "import/MetaImageSource.h"
#include "import/NiftiSource.h"
#include "import/NrrdSource.h"
#include "import/TiffStackSource.h"
#include "renderer/VolumeLoadError.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kSniffBytes = 4096;

bool HasNiftiHeaderSize(const std::string& start) {
    if (start.size() < 4) {
        return false;
    }
    std::uint32_t size = 0;
    std::memcpy(&size, start.data(), 4);
    const std::uint32_t swapped = __builtin_bswap32(size);
    return size == 348 || size == 540 || swapped == 348 || swapped == 540;
}

bool NiftiHint(const FileStart& start) {
    return HasNiftiHeaderSize(start.plain.empty() ? start.gunzipped : start.plain);
}

bool NrrdSignature(const FileStart& start) {
    return start.plain.rfind("NRRD000", 0) == 0;
}

bool MetaImageHint(const FileStart& start) {
    return !start.plain.empty() && LooksLikeMetaImage(start.plain);
}

bool DicomSignature(const FileStart& start) {
    return start.plain.size() >= 132 && start.plain.compare(128, 4, "DICM") == 0;
}

// A TIFF header in the 128-byte preamble of a DICOM file is that file's second format
// (dual-format DICOM/TIFF files): "DICM" at byte 128 decides.
bool TiffSignature(const FileStart& start) {
    return (start.plain.compare(0, 4, std::string("II*\0", 4)) == 0 ||
            start.plain.compare(0, 4, std::string("MM\0*", 4)) == 0) &&
           !DicomSignature(start);
}

constexpr const char* kDatExtensions[] = {".dat"};
constexpr const char* kNiftiExtensions[] = {".nii",    ".nii.gz", ".hdr",
                                            ".hdr.gz", ".img",    ".img.gz"};
constexpr const char* kNrrdExtensions[] = {".nrrd", ".nhdr"};
constexpr const char* kMetaImageExtensions[] = {".mha", ".mhd"};
constexpr const char* kTiffExtensions[] = {".tif", ".tiff"};
constexpr const char* kDicomExtensions[] = {".dcm"};

const VolumeFormatRow kFormats[] = {
    {VolumeFormat::Dat, "Dat", "Dat Files (*.dat)", kDatExtensions, nullptr, nullptr, false,
     OpenDatSource},
    {VolumeFormat::Nifti, "NIfTI", "NIfTI Files", kNiftiExtensions, nullptr, NiftiHint, false,
     OpenNiftiSource},
    {VolumeFormat::Nrrd, "NRRD", "NRRD Files", kNrrdExtensions, NrrdSignature, nullptr, false,
     OpenNrrdSource},
    {VolumeFormat::MetaImage, "MetaImage", "MetaImage Files", kMetaImageExtensions, nullptr,
     MetaImageHint, false, OpenMetaImageSource},
    {VolumeFormat::Tiff, "TIFF", "TIFF Stacks", kTiffExtensions, TiffSignature, nullptr, false,
     OpenTiffStackSource},
    {VolumeFormat::Dicom, "DICOM", "DICOM Files", kDicomExtensions, DicomSignature, nullptr, true,
     OpenDicomSeriesSource},
};

// What no row claims is a .dat file, which has no sign of its own.
constexpr VolumeFormat kUnclaimed = VolumeFormat::Dat;

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

VolumeFormat ByExtension(const std::filesystem::path& path) {
    const std::string name = ToLower(path.filename().string());
    for (const VolumeFormatRow& row : kFormats) {
        for (const char* extension : row.extensions) {
            if (EndsWith(name, extension)) {
                return row.format;
            }
        }
    }
    return kUnclaimed;
}

FileStart ReadStart(const std::filesystem::path& path) {
    FileStart start;
    start.plain = ReadFileStart(path, kSniffBytes, DataCoding::Raw);
    if (start.plain.size() >= 2 && static_cast<unsigned char>(start.plain[0]) == 0x1f &&
        static_cast<unsigned char>(start.plain[1]) == 0x8b) {
        start.plain.clear();
        start.gunzipped = ReadFileStart(path, 4, DataCoding::Gzip);
    }
    return start;
}

} // namespace

std::span<const VolumeFormatRow> VolumeFormats() noexcept {
    return kFormats;
}

const VolumeFormatRow& VolumeFormatRowOf(VolumeFormat format) noexcept {
    for (const VolumeFormatRow& row : kFormats) {
        if (row.format == format) {
            return row;
        }
    }
    return kFormats[0];
}

VolumeFormat DetectVolumeFormat(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (const VolumeFormatRow& row : kFormats) {
            if (row.readsFolders) {
                return row.format;
            }
        }
        return kUnclaimed;
    }
    FileStart start;
    try {
        start = ReadStart(path);
    } catch (const VolumeLoadError&) {
        return ByExtension(path);
    }
    for (const VolumeFormatRow& row : kFormats) {
        if (row.signature != nullptr && row.signature(start)) {
            return row.format;
        }
    }
    for (const VolumeFormatRow& row : kFormats) {
        if (row.hint != nullptr && row.hint(start)) {
            return row.format;
        }
    }
    return ByExtension(path);
}

const char* VolumeFormatName(VolumeFormat format) noexcept {
    return VolumeFormatRowOf(format).name;
}
