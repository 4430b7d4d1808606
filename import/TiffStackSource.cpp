// TIFF stacks through libtiff: every page is checked when the file is opened, so that a
// page of another size or type is refused before anything is loaded, and the offset of
// each page's directory is kept: ReadSlice goes straight to its page, so that reading a
// stack takes time in proportion to its pages (a seek by page number walks the chain of
// directories from the first), and decodes it, row by row, into the slice. libtiff's
// own messages are switched off: ours name the file and the page.
//
// An ImageJ hyperstack stores its channels, slices and time points (frames) as pages
// in that order, channels fastest: page (t · slices + z) · channels + c. One channel
// of one time point is read, the first unless chosen, and the note says which. A
// hyperstack of one slice is read as a plain stack, its pages the slices.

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

// TIFF's SampleFormat values as a user would name them.
std::string SampleFormatName(std::uint16_t sampleFormat) {
    switch (sampleFormat) {
    case SAMPLEFORMAT_UINT:
        return "unsigned integer";
    case SAMPLEFORMAT_INT:
        return "signed integer";
    case SAMPLEFORMAT_IEEEFP:
        return "floating-point";
    case SAMPLEFORMAT_VOID:
        return "untyped";
    case SAMPLEFORMAT_COMPLEXINT:
        return "complex integer";
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return "complex floating-point";
    default:
        return "format " + std::to_string(sampleFormat);
    }
}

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
    struct Kind {
        std::uint16_t bits;
        std::uint16_t sampleFormat;
        VoxelType type;
    };
    static const Kind kKinds[] = {
        {8, SAMPLEFORMAT_UINT, VoxelType::UInt8},
        {8, SAMPLEFORMAT_INT, VoxelType::Int8},
        {16, SAMPLEFORMAT_UINT, VoxelType::UInt16},
        {16, SAMPLEFORMAT_INT, VoxelType::Int16},
        {32, SAMPLEFORMAT_UINT, VoxelType::UInt32},
        {32, SAMPLEFORMAT_INT, VoxelType::Int32},
        {32, SAMPLEFORMAT_IEEEFP, VoxelType::Float32},
        {64, SAMPLEFORMAT_IEEEFP, VoxelType::Float64},
    };
    for (const Kind& kind : kKinds) {
        if (kind.bits == bits && kind.sampleFormat == sampleFormat) {
            format.type = kind.type;
            return format;
        }
    }
    Refuse(path, "has " + std::to_string(bits) + "-bit " + SampleFormatName(sampleFormat) +
                     " samples on " + where +
                     " (8-, 16- and 32-bit integers and 32- and 64-bit floats can be read)");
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

// What an ImageJ description says of the stack's layout, and the channel and time
// point chosen; a stack without one is one channel of one time point.
struct StackLayout {
    std::int64_t channels = 1;
    std::int64_t slices = 1;
    std::int64_t frames = 1;
    std::int64_t channel = 0; // chosen, from 0
    std::int64_t frame = 0;
    std::string note;

    std::int64_t PageOf(std::int64_t z) const noexcept {
        return (frame * slices + z) * channels + channel;
    }
};

// The note's part for one axis of `count`: "the first of 3 channels" when none was
// chosen, "channel 2 of 3" when one was.
std::string AxisNote(const char* name, const char* plural, std::int64_t count, int chosen) {
    if (count <= 1) {
        return {};
    }
    if (chosen >= 1) {
        return std::string(name) + " " + FormatCount(chosen) + " of " + FormatCount(count);
    }
    return "the first of " + FormatCount(count) + " " + plural;
}

StackLayout ReadLayout(const std::filesystem::path& path, TIFF* tiff, std::int64_t pages,
                       const VolumeChoice& choice) {
    StackLayout layout;
    layout.slices = pages;
    const char* description = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) != 0 && description != nullptr &&
        std::string_view(description).rfind("ImageJ=", 0) == 0) {
        const std::string text(description);
        const auto count = [&](const char* key) {
            const std::optional<double> value = ImageJValue(text, key);
            return value && *value >= 1.0 && *value <= static_cast<double>(pages)
                       ? static_cast<std::int64_t>(*value)
                       : std::int64_t{1};
        };
        const std::int64_t channels = count("channels");
        const std::int64_t frames = count("frames");
        const std::optional<double> slices = ImageJValue(text, "slices");
        const std::int64_t z =
            slices ? count("slices") : std::max<std::int64_t>(1, pages / (channels * frames));
        // Without slices there is no volume in one channel of one time point: the pages
        // are the slices then, as in a plain stack (tifffile names the pages of a 3-D
        // array channels unless told its axes).
        if (channels * z * frames == pages && z > 1) {
            layout.channels = channels;
            layout.slices = z;
            layout.frames = frames;
        } else if (slices && *slices >= 1.0 && *slices < static_cast<double>(pages)) {
            // A description that does not match the pages: its slices, as they come.
            layout.slices = static_cast<std::int64_t>(*slices);
            layout.note =
                "the first " + FormatCount(layout.slices) + " of " + FormatCount(pages) + " pages";
        }
    }
    if (choice.channel > layout.channels) {
        Refuse(path, "has no channel " + std::to_string(choice.channel) + " (it has " +
                         FormatCount(layout.channels) +
                         (layout.channels == 1 ? " channel)" : " channels)"));
    }
    if (choice.frame > layout.frames) {
        Refuse(path, "has no time point " + std::to_string(choice.frame) + " (it has " +
                         FormatCount(layout.frames) +
                         (layout.frames == 1 ? " time point)" : " time points)"));
    }
    layout.channel = std::max(choice.channel, 1) - 1;
    layout.frame = std::max(choice.frame, 1) - 1;
    for (const std::string& part :
         {AxisNote("channel", "channels", layout.channels, choice.channel),
          AxisNote("time point", "time points", layout.frames, choice.frame)}) {
        if (!part.empty()) {
            layout.note += (layout.note.empty() ? "" : "; ") + part;
        }
    }
    return layout;
}

class TiffStackSource final : public CubeSource {
public:
    TiffStackSource(std::filesystem::path path, TiffHandle tiff, VolumeShape shape, VoxelType type,
                    std::vector<toff_t> pages)
        : m_path(std::move(path)), m_tiff(std::move(tiff)), m_shape(std::move(shape)), m_type(type),
          m_pages(std::move(pages)) {}

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }

    void ReadSlice(std::int64_t z, float* voxels) override {
        const auto page = static_cast<std::size_t>(z);
        const std::string where = " on page " + std::to_string(m_pageNumbers[page] + 1);
        if (TIFFSetSubDirectory(m_tiff.get(), m_pages[page]) == 0) {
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
            m_nonFinite += ConvertVoxelsToFloat(m_row.data(), width, encoding, voxels + y * width);
        }
    }

    std::string ReadNote() const override {
        return m_nonFinite > 0 ? NonFiniteVoxelNote(m_nonFinite) : std::string();
    }

    // The page numbers (from 0) of the slices, for messages.
    void SetPageNumbers(std::vector<std::int64_t> numbers) { m_pageNumbers = std::move(numbers); }

private:
    std::filesystem::path m_path;
    TiffHandle m_tiff;
    VolumeShape m_shape;
    VoxelType m_type;
    std::vector<toff_t> m_pages; // the directory of each slice's page
    std::vector<std::int64_t> m_pageNumbers;
    std::uint64_t m_nonFinite = 0;
    std::vector<std::byte> m_row;
};

} // namespace

std::unique_ptr<CubeSource> OpenTiffStackSource(const std::filesystem::path& path,
                                                const VolumeChoice& choice) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Checks that it is a regular file, without the blocking open libtiff would do.
    const std::string start = ReadFileStart(path, 4, DataCoding::Raw);
    TiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        Refuse(path, "is not a readable TIFF file");
    }
    const PageFormat first = ReadPageFormat(path, tiff.get(), 0);
    std::vector<toff_t> directories{TIFFCurrentDirOffset(tiff.get())};
    while (TIFFReadDirectory(tiff.get()) != 0) {
        const auto pages = static_cast<std::int64_t>(directories.size());
        const PageFormat page = ReadPageFormat(path, tiff.get(), pages);
        if (page.width != first.width || page.height != first.height || page.type != first.type) {
            Refuse(path, "has pages of different sizes or types (page " +
                             std::to_string(pages + 1) + " differs from page 1)");
        }
        if (pages >= (std::int64_t{1} << 20)) {
            Refuse(path, "has too many pages");
        }
        directories.push_back(TIFFCurrentDirOffset(tiff.get()));
    }
    const auto pages = static_cast<std::int64_t>(directories.size());
    if (TIFFSetSubDirectory(tiff.get(), directories[0]) == 0) {
        Refuse(path, "cannot be read");
    }

    const StackLayout layout = ReadLayout(path, tiff.get(), pages, choice);
    VolumeShape shape;
    shape.format = "TIFF";
    shape.dataType = VoxelTypeName(first.type);
    shape.extent = {first.width, first.height, layout.slices};
    shape.note = layout.note;
    shape.choice = choice;
    const char* description = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, &description) != 0 &&
        description != nullptr && std::string_view(description).rfind("ImageJ=", 0) == 0) {
        const std::string text(description);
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
    std::vector<toff_t> slices;
    std::vector<std::int64_t> numbers;
    for (std::int64_t z = 0; z < layout.slices; ++z) {
        numbers.push_back(layout.PageOf(z));
        slices.push_back(directories[static_cast<std::size_t>(numbers.back())]);
    }
    auto source = std::make_unique<TiffStackSource>(path, std::move(tiff), std::move(shape),
                                                    first.type, std::move(slices));
    source->SetPageNumbers(std::move(numbers));
    return source;
}
