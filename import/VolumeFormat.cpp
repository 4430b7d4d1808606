#include "import/VolumeFormat.h"

#include "import/DataStream.h"
#include "import/HeaderText.h"
#include "import/MetaImageSource.h"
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

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

VolumeFormat ByExtension(const std::filesystem::path& path) {
    const std::string name = ToLower(path.filename().string());
    struct Extension {
        const char* suffix;
        VolumeFormat format;
    };
    static const Extension kExtensions[] = {
        {".nii", VolumeFormat::Nifti},     {".nii.gz", VolumeFormat::Nifti},
        {".hdr", VolumeFormat::Nifti},     {".hdr.gz", VolumeFormat::Nifti},
        {".img", VolumeFormat::Nifti},     {".img.gz", VolumeFormat::Nifti},
        {".nrrd", VolumeFormat::Nrrd},     {".nhdr", VolumeFormat::Nrrd},
        {".mha", VolumeFormat::MetaImage}, {".mhd", VolumeFormat::MetaImage},
        {".tif", VolumeFormat::Tiff},      {".tiff", VolumeFormat::Tiff},
        {".dcm", VolumeFormat::Dicom},
    };
    for (const Extension& extension : kExtensions) {
        if (EndsWith(name, extension.suffix)) {
            return extension.format;
        }
    }
    return VolumeFormat::Dat;
}

} // namespace

VolumeFormat DetectVolumeFormat(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return VolumeFormat::Dicom;
    }
    std::string start;
    try {
        start = ReadFileStart(path, kSniffBytes, DataCoding::Raw);
        if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0x1f &&
            static_cast<unsigned char>(start[1]) == 0x8b) {
            // Of the gzipped formats only NIfTI is told by content.
            if (HasNiftiHeaderSize(ReadFileStart(path, 4, DataCoding::Gzip))) {
                return VolumeFormat::Nifti;
            }
            return ByExtension(path);
        }
    } catch (const VolumeLoadError&) {
        return ByExtension(path);
    }
    // "DICM" at byte 128 decides first: the preamble before it is free for another
    // format's header, and dual-format files put a TIFF header there.
    if (start.size() >= 132 && start.compare(128, 4, "DICM") == 0) {
        return VolumeFormat::Dicom;
    }
    if (start.rfind("NRRD000", 0) == 0) {
        return VolumeFormat::Nrrd;
    }
    if (start.compare(0, 4, std::string("II*\0", 4)) == 0 ||
        start.compare(0, 4, std::string("MM\0*", 4)) == 0) {
        return VolumeFormat::Tiff;
    }
    if (HasNiftiHeaderSize(start)) {
        return VolumeFormat::Nifti;
    }
    if (LooksLikeMetaImage(start)) {
        return VolumeFormat::MetaImage;
    }
    return ByExtension(path);
}

const char* VolumeFormatName(VolumeFormat format) noexcept {
    switch (format) {
    case VolumeFormat::Dat:
        return "Dat";
    case VolumeFormat::Nifti:
        return "NIfTI";
    case VolumeFormat::Nrrd:
        return "NRRD";
    case VolumeFormat::MetaImage:
        return "MetaImage";
    case VolumeFormat::Tiff:
        return "TIFF";
    case VolumeFormat::Dicom:
        return "DICOM";
    }
    return "";
}
