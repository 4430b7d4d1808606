// TIFF stacks through libtiff: every page is checked when the file is opened, so that a
// page of another size or type is refused before anything is loaded; ReadSlice then
// decodes one page, row by row, into the slice. libtiff's own messages are switched off:
// ours name the file and the page.

#include "import/TiffStackSource.h"

#include "import/DataStream.h"
#include "import/HeaderText.h"
#include "import/VoxelType.h"
#include "renderer/VolumeLoadError.h"

#include <tiffio.h>

#include <cmath>
#include <vector>

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& problem) {
    throw VolumeLoadError(path, QuotedFileName(path) + " " + problem);
}

struct PageFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VoxelType type = VoxelType::UInt8;
};

PageFormat ReadPageFormat(const std::filesystem::path& path, TIFF* tiff, std::int64_t index) {
    const std::string where = "page " + std::to_string(index + 1);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (width == 0 || height == 0) {
        Refuse(path, "has an empty " + where);
    }
    if (samples != 1) {
        Refuse(path, "has " + std::to_string(samples) + " samples per pixel on " + where +
                         " (only grey images can be read)");
    }
    if (TIFFIsTiled(tiff) != 0) {
        Refuse(path, "is tiled on " + where + " (only striped TIFF can be read)");
    }
    PageFormat format{width, height, VoxelType::UInt8};
    if (bits == 8 && sampleFormat == SAMPLEFORMAT_UINT) {
        format.type = VoxelType::UInt8;
    } else if (bits == 8 && sampleFormat == SAMPLEFORMAT_INT) {
        format.type = VoxelType::Int8;
    } else if (bits == 16 && sampleFormat == SAMPLEFORMAT_UINT) {
        format.type = VoxelType::UInt16;
    } else if (bits == 16 && sampleFormat == SAMPLEFORMAT_INT) {
        format.type = VoxelType::Int16;
    } else if (bits == 32 && sampleFormat == SAMPLEFORMAT_IEEEFP) {
        format.type = VoxelType::Float32;
    } else {
        Refuse(path, "has " + std::to_string(bits) + "-bit samples of format " +
                         std::to_string(sampleFormat) + " on " + where +
                         " (8- and 16-bit integers and 32-bit floats can be read)");
    }
    return format;
}

// "key=value" of an ImageJ description; nullopt when absent or not a number.
std::optional<double> ImageJValue(const std::string& description, const std::string& key) {
    std::size_t at = 0;
    while (at < description.size()) {
        const std::size_t end = std::min(description.find('\n', at), description.size());
        const std::string_view line = std::string_view(description).substr(at, end - at);
        if (line.rfind(key + "=", 0) == 0) {
            return ParseDouble(line.substr(key.size() + 1));
        }
        at = end + 1;
    }
    return std::nullopt;
}

class TiffStackSource final : public CubeSource {
public:
    TiffStackSource(std::filesystem::path path, TiffHandle tiff, VolumeShape shape, VoxelType type)
        : m_path(std::move(path)), m_tiff(std::move(tiff)), m_shape(std::move(shape)),
          m_type(type) {}

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }

    void ReadSlice(std::int64_t z, float* voxels) override {
        const std::string where = " on page " + std::to_string(z + 1);
        if (TIFFSetDirectory(m_tiff.get(), static_cast<tdir_t>(z)) == 0) {
            Refuse(m_path, "cannot be read" + where);
        }
        const auto width = static_cast<std::size_t>(m_shape.extent[0]);
        const auto height = static_cast<std::size_t>(m_shape.extent[1]);
        const tmsize_t rowBytes = TIFFScanlineSize(m_tiff.get());
        if (rowBytes < 0 || static_cast<std::size_t>(rowBytes) < width * VoxelBytes(m_type)) {
            Refuse(m_path, "has a malformed row" + where);
        }
        m_row.resize(static_cast<std::size_t>(rowBytes));
        VoxelEncoding encoding;
        encoding.type = m_type;
        for (std::size_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(m_tiff.get(), m_row.data(), static_cast<std::uint32_t>(y), 0) <
                0) {
                Refuse(m_path, "is damaged" + where);
            }
            const std::size_t bad =
                ConvertVoxels(m_row.data(), width, encoding, voxels + y * width);
            if (bad != width) {
                throw VolumeLoadError(m_path,
                                      NonFiniteVoxelMessage(QuotedFileName(m_path), z,
                                                            y * width + bad, m_shape.extent[0]));
            }
        }
    }

private:
    std::filesystem::path m_path;
    TiffHandle m_tiff;
    VolumeShape m_shape;
    VoxelType m_type;
    std::vector<std::byte> m_row;
};

} // namespace

std::unique_ptr<CubeSource> OpenTiffStackSource(const std::filesystem::path& path) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Checks that it is a regular file, without the blocking open libtiff would do.
    const std::string start = ReadFileStart(path, 4, DataCoding::Raw);
    TiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        Refuse(path, "is not a readable TIFF file");
    }
    const PageFormat first = ReadPageFormat(path, tiff.get(), 0);
    std::int64_t pages = 1;
    while (TIFFReadDirectory(tiff.get()) != 0) {
        const PageFormat page = ReadPageFormat(path, tiff.get(), pages);
        if (page.width != first.width || page.height != first.height || page.type != first.type) {
            Refuse(path, "has pages of different sizes or types (page " +
                             std::to_string(pages + 1) + " differs from page 1)");
        }
        ++pages;
        if (pages > (std::int64_t{1} << 20)) {
            Refuse(path, "has too many pages");
        }
    }
    if (TIFFSetDirectory(tiff.get(), 0) == 0) {
        Refuse(path, "cannot be read");
    }

    VolumeShape shape;
    shape.format = "TIFF";
    shape.dataType = VoxelTypeName(first.type);
    shape.extent = {first.width, first.height, pages};
    const char* description = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, &description) != 0 &&
        description != nullptr && std::string_view(description).rfind("ImageJ=", 0) == 0) {
        const std::string text(description);
        if (const std::optional<double> slices = ImageJValue(text, "slices");
            slices && *slices >= 1.0 && *slices < static_cast<double>(pages)) {
            shape.extent[2] = static_cast<std::int64_t>(*slices);
            shape.note = "the first " + FormatCount(shape.extent[2]) + " of " + FormatCount(pages) +
                         " pages";
        }
        if (const std::optional<double> spacing = ImageJValue(text, "spacing");
            spacing && *spacing > 0.0) {
            shape.spacing[2] = *spacing;
        }
        float resolution[2] = {0.0f, 0.0f};
        const ttag_t tags[2] = {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION};
        for (int axis = 0; axis < 2; ++axis) {
            if (TIFFGetField(tiff.get(), tags[axis], &resolution[axis]) != 0 &&
                std::isfinite(resolution[axis]) && resolution[axis] > 0.0f) {
                shape.spacing[static_cast<std::size_t>(axis)] = 1.0 / resolution[axis];
            }
        }
    }
    return std::make_unique<TiffStackSource>(path, std::move(tiff), std::move(shape), first.type);
}
