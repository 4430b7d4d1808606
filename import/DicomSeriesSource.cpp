// DICOM series through GDCM: a scanner reads the few attributes that place each image
// of the folder (series, position, orientation, size, rescale) without its pixels; the
// series is sorted along the normal of its image orientation, and the gaps between
// neighbours must be equal. ReadSlice then decodes one image at a time and applies that
// image's own rescale: GDCM parses the file and decodes its pixels (uncompressed, RLE
// or the JPEG family), and only files, attributes and pixel data checked here first
// reach it, because Debian's GDCM ends the program at an assertion on many malformed
// ones. GDCM's own messages are switched off; ours name the file.
//
// Orientation: the image orientation's row and column directions are the x and y axes,
// their cross product (the direction of increasing position) the z axis, all in LPS.

#include "import/DicomSeriesSource.h"

#include "import/DicomPixelDecode.h"
#include "import/DicomPreamble.h"
#include "import/DicomRleCheck.h"
#include "import/HeaderText.h"
#include "import/VoxelType.h"
#include "renderer/VolumeFile.h"
#include "renderer/VolumeLoadError.h"

#include <gdcmDirectory.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmScanner.h>
#include <gdcmTrace.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

const gdcm::Tag kSeriesUid(0x0020, 0x000e);
const gdcm::Tag kPosition(0x0020, 0x0032);
const gdcm::Tag kOrientation(0x0020, 0x0037);
const gdcm::Tag kRows(0x0028, 0x0010);
const gdcm::Tag kColumns(0x0028, 0x0011);
const gdcm::Tag kPixelSpacing(0x0028, 0x0030);
const gdcm::Tag kModality(0x0008, 0x0060);
const gdcm::Tag kSlope(0x0028, 0x1053);
const gdcm::Tag kIntercept(0x0028, 0x1052);
const gdcm::Tag kFrames(0x0028, 0x0008);
const gdcm::Tag kSamples(0x0028, 0x0002);
const gdcm::Tag kBitsAllocated(0x0028, 0x0100);
const gdcm::Tag kPixelRepresentation(0x0028, 0x0103);
const gdcm::Tag kBitsStored(0x0028, 0x0101);
const gdcm::Tag kHighBit(0x0028, 0x0102);
const gdcm::Tag kPixelData(0x7fe0, 0x0010);

using Vector = std::array<double, 3>;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& problem) {
    throw VolumeLoadError(path, QuotedFileName(path) + " " + problem);
}

// "a\b\c" as numbers; empty when a value is missing or malformed.
std::vector<double> Values(const char* text) {
    std::vector<double> values;
    if (text == nullptr) {
        return values;
    }
    std::string_view rest(text);
    while (true) {
        const auto slash = rest.find('\\');
        const std::optional<double> value = ParseDouble(rest.substr(0, slash));
        if (!value) {
            return {};
        }
        values.push_back(*value);
        if (slash == std::string_view::npos) {
            return values;
        }
        rest.remove_prefix(slash + 1);
    }
}

std::string Text(const char* value) {
    return value == nullptr ? std::string() : std::string(TrimSpaces(value));
}

struct Slice {
    std::string file;
    double depth = 0.0; // position along the normal
    double slope = 1.0;
    double intercept = 0.0;
    std::int64_t bitsAllocated = 16;
    std::int64_t bitsStored = 16;
    std::int64_t pixelRepresentation = 0;
    VoxelType voxelType = VoxelType::UInt16;
};

// What keeps `pixels` from being handed to GDCM's decoders for an image of `count`
// pixels, or an empty string. Uncompressed pixels must fill the image (GDCM copies them
// without looking); RLE frames must be well formed (its decoder reads past its
// buffers); the JPEG family is decoded in a process of its own; other transfer syntaxes
// are not images we can decode.
std::string PixelDataProblem(const gdcm::DataElement& pixels, const gdcm::TransferSyntax& syntax,
                             std::size_t count, const Slice& slice) {
    const std::size_t bytesPerPixel = static_cast<std::size_t>(slice.bitsAllocated / 8);
    if (!syntax.IsEncapsulated()) {
        const gdcm::ByteValue* stored = pixels.GetByteValue();
        if (stored == nullptr || stored->GetLength() < count * bytesPerPixel) {
            return "has fewer pixel bytes than its image size needs";
        }
        return {};
    }
    const gdcm::SequenceOfFragments* fragments = pixels.GetSequenceOfFragments();
    if (fragments == nullptr || fragments->GetNumberOfFragments() == 0) {
        return "has compressed pixel data without fragments";
    }
    switch (syntax) {
    case gdcm::TransferSyntax::RLELossless: {
        std::string frame;
        for (std::size_t i = 0; i < fragments->GetNumberOfFragments(); ++i) {
            const gdcm::ByteValue* part = fragments->GetFragment(i).GetByteValue();
            if (part != nullptr) {
                frame.append(part->GetPointer(), part->GetLength());
            }
        }
        return RleFrameProblem(frame, count, bytesPerPixel);
    }
    default:
        if (NeedsDecodingApart(syntax)) {
            return {};
        }
        return "has pixel data compressed in a way that cannot be read (transfer syntax " +
               std::string(syntax.GetString() != nullptr ? syntax.GetString() : "unknown") + ")";
    }
}

class DicomSeriesSource final : public CubeSource {
public:
    DicomSeriesSource(std::filesystem::path path, VolumeShape shape, std::vector<Slice> slices)
        : m_path(std::move(path)), m_shape(std::move(shape)), m_slices(std::move(slices)) {}

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }

    void ReadSlice(std::int64_t z, float* voxels) override {
        const Slice& slice = m_slices[static_cast<std::size_t>(z)];
        const std::filesystem::path file(slice.file);
        if (const std::string problem = DicomStructureProblem(file); !problem.empty()) {
            Refuse(file, problem);
        }
        gdcm::Reader reader;
        reader.SetFileName(slice.file.c_str());
        bool read = false;
        try {
            read = reader.Read();
        } catch (const std::exception&) {
            read = false; // said below, with the file's name
        }
        if (!read) {
            Refuse(file, "cannot be read as a DICOM image");
        }
        const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
        if (!dataSet.FindDataElement(kPixelData) || dataSet.GetDataElement(kPixelData).IsEmpty()) {
            Refuse(file, "has no pixel data");
        }
        const gdcm::DataElement& pixels = dataSet.GetDataElement(kPixelData);
        const gdcm::TransferSyntax& syntax =
            reader.GetFile().GetHeader().GetDataSetTransferSyntax();
        const auto width = static_cast<std::size_t>(m_shape.extent[0]);
        const auto height = static_cast<std::size_t>(m_shape.extent[1]);
        const std::size_t count = width * height;
        const std::size_t bytes = count * static_cast<std::size_t>(slice.bitsAllocated / 8);
        if (const std::string problem = PixelDataProblem(pixels, syntax, count, slice);
            !problem.empty()) {
            Refuse(file, problem);
        }

        // The image is described from the attributes checked while scanning, not by
        // GDCM's image reader, whose typed reads of every other attribute assert on
        // malformed ones; GDCM only decodes.
        DicomPixelLayout layout;
        layout.width = static_cast<std::uint32_t>(width);
        layout.height = static_cast<std::uint32_t>(height);
        layout.bitsAllocated = static_cast<std::uint32_t>(slice.bitsAllocated);
        layout.bitsStored = static_cast<std::uint32_t>(slice.bitsStored);
        layout.pixelRepresentation = static_cast<std::uint32_t>(slice.pixelRepresentation);
        bool decoded = false;
        if (NeedsDecodingApart(syntax)) {
            m_bytes = m_decoder.Decode(file, layout);
            if (m_decoder.CouldNotStart()) {
                Refuse(file, "has JPEG-compressed pixels, and orvane-dicom-decoder, which "
                             "decodes them, cannot be started");
            }
            decoded = m_bytes.size() == bytes;
        } else {
            m_bytes.resize(bytes);
            decoded = DecodeDicomPixels(pixels, syntax, layout, m_bytes.data());
        }
        if (!decoded) {
            Refuse(file, "has pixel data that cannot be decoded");
        }
        VoxelEncoding encoding;
        encoding.type = slice.voxelType;
        encoding.slope = slice.slope;
        encoding.intercept = slice.intercept;
        const std::size_t bad = ConvertVoxels(m_bytes.data(), count, encoding, voxels);
        if (bad != count) {
            throw VolumeLoadError(
                file, NonFiniteVoxelMessage(QuotedFileName(file), z, bad, m_shape.extent[0]));
        }
    }

private:
    std::filesystem::path m_path;
    VolumeShape m_shape;
    std::vector<Slice> m_slices;
    std::vector<std::byte> m_bytes;
    DicomDecoderProcess m_decoder; // started by the first JPEG-family slice
};

Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::string Millimetres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g mm", value);
    return text;
}

void QuietGdcm() {
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetError(false);
}

} // namespace

std::unique_ptr<CubeSource> OpenDicomSeriesSource(const std::filesystem::path& path) {
    QuietGdcm();
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(path, error);
    const std::filesystem::path absolute =
        std::filesystem::absolute(path, error).lexically_normal();
    const std::filesystem::path folder = isFolder ? absolute : absolute.parent_path();
    if (!isFolder && !std::filesystem::is_regular_file(path, error)) {
        Refuse(path, std::filesystem::exists(path, error) ? "is not a regular file"
                                                          : "cannot be opened: it does not exist");
    }

    if (!isFolder) {
        // The file asked for is named with its own problem; the folder's other files
        // that GDCM cannot be given are simply not of the series.
        if (const std::string problem = DicomStructureProblem(path); !problem.empty()) {
            Refuse(path, problem);
        }
    }
    gdcm::Directory directory;
    directory.Load(folder.string(), false);
    gdcm::Directory::FilenamesType files;
    std::vector<std::pair<std::string, std::string>> damaged; // DICOM files and their problems
    for (const std::string& name : directory.GetFilenames()) {
        // Named pipes and devices would block or never end, and GDCM must only see files
        // whose meta group it can parse.
        if (!std::filesystem::is_regular_file(name, error)) {
            continue;
        }
        if (std::string problem = DicomStructureProblem(name); problem.empty()) {
            files.push_back(name);
        } else if (problem != kNoDicomPreamble) {
            damaged.emplace_back(name, std::move(problem));
        }
    }
    gdcm::Scanner scanner;
    for (const gdcm::Tag& tag : {kSeriesUid, kPosition, kOrientation, kRows, kColumns,
                                 kPixelSpacing, kModality, kSlope, kIntercept, kFrames, kSamples,
                                 kBitsAllocated, kPixelRepresentation, kBitsStored, kHighBit}) {
        scanner.AddTag(tag);
    }
    try {
        scanner.Scan(files);
    } catch (const std::exception&) {
        Refuse(path, "cannot be read as a DICOM series");
    }

    // The series: the file's own, or the folder's largest.
    std::map<std::string, std::vector<std::string>> series;
    for (const std::string& file : files) {
        if (scanner.IsKey(file.c_str()) && scanner.GetValue(file.c_str(), kPosition) != nullptr) {
            series[Text(scanner.GetValue(file.c_str(), kSeriesUid))].push_back(file);
        }
    }
    std::string uid;
    if (!isFolder) {
        const auto own = std::find_if(files.begin(), files.end(), [&](const std::string& file) {
            return std::filesystem::path(file).filename() == absolute.filename();
        });
        if (own == files.end() || !scanner.IsKey(own->c_str()) ||
            scanner.GetValue(own->c_str(), kPosition) == nullptr) {
            Refuse(path, "is not a DICOM image with a position");
        }
        uid = Text(scanner.GetValue(own->c_str(), kSeriesUid));
    } else {
        std::size_t most = 0;
        for (const auto& [key, members] : series) {
            if (members.size() > most) {
                most = members.size();
                uid = key;
            }
        }
        if (most == 0) {
            // Without a series in it a folder is what it was before series could be read.
            Refuse(path, "is a folder, not a volume file");
        }
    }
    const std::vector<std::string>& members = series[uid];
    const char* first = members.front().c_str();

    const std::vector<double> orientation = Values(scanner.GetValue(first, kOrientation));
    if (orientation.size() != 6) {
        Refuse(members.front(), "has no usable image orientation");
    }
    const Vector row{orientation[0], orientation[1], orientation[2]};
    const Vector column{orientation[3], orientation[4], orientation[5]};
    const Vector normal = Cross(row, column);
    // Before the positions are projected on the normal: rows and columns that are
    // parallel would put every image at depth 0.
    const double rowLength = std::hypot(row[0], row[1], row[2]);
    const double columnLength = std::hypot(column[0], column[1], column[2]);
    const double normalLength = std::hypot(normal[0], normal[1], normal[2]);
    if (!(rowLength > 0.0 && columnLength > 0.0 && normalLength > 1e-3)) {
        Refuse(members.front(), "has an impossible image orientation");
    }
    const std::string rows = Text(scanner.GetValue(first, kRows));
    const std::string columns = Text(scanner.GetValue(first, kColumns));

    std::vector<Slice> slices;
    for (const std::string& file : members) {
        const char* name = file.c_str();
        if (Values(scanner.GetValue(name, kOrientation)) != orientation) {
            Refuse(file, "has another image orientation than the rest of its series");
        }
        if (Text(scanner.GetValue(name, kRows)) != rows ||
            Text(scanner.GetValue(name, kColumns)) != columns) {
            Refuse(file, "has an image of another size than the rest of its series");
        }
        if (std::optional<std::int64_t> frames =
                ParseInteger(Text(scanner.GetValue(name, kFrames)));
            frames && *frames > 1) {
            Refuse(file, "holds several frames, which is not supported");
        }
        // GDCM asserts on a pixel format it does not expect: only plain grey pixels pass.
        const std::int64_t samples =
            ParseInteger(Text(scanner.GetValue(name, kSamples))).value_or(1);
        if (samples != 1) {
            Refuse(file, "has " + std::to_string(samples) +
                             " samples per pixel (only grey images can be read)");
        }
        const std::optional<std::int64_t> allocated =
            ParseInteger(Text(scanner.GetValue(name, kBitsAllocated)));
        const std::int64_t stored =
            ParseInteger(Text(scanner.GetValue(name, kBitsStored))).value_or(allocated.value_or(0));
        const std::int64_t highBit =
            ParseInteger(Text(scanner.GetValue(name, kHighBit))).value_or(stored - 1);
        const std::int64_t representation =
            ParseInteger(Text(scanner.GetValue(name, kPixelRepresentation))).value_or(0);
        // The high bit one below the bits stored, as the image modules require: GDCM's
        // decoders assert on other layouts.
        if (!allocated || (*allocated != 8 && *allocated != 16 && *allocated != 32) || stored < 1 ||
            stored > *allocated || highBit != stored - 1 ||
            (representation != 0 && representation != 1)) {
            Refuse(file, allocated == 64 ? "has pixels of a type that cannot be shown"
                                         : "has a pixel format that cannot be read");
        }
        const std::vector<double> position = Values(scanner.GetValue(name, kPosition));
        if (position.size() != 3) {
            Refuse(file, "has no usable image position");
        }
        Slice slice;
        slice.file = file;
        slice.depth = position[0] * normal[0] + position[1] * normal[1] + position[2] * normal[2];
        const std::vector<double> slope = Values(scanner.GetValue(name, kSlope));
        const std::vector<double> intercept = Values(scanner.GetValue(name, kIntercept));
        slice.slope = slope.size() == 1 ? slope[0] : 1.0;
        slice.intercept = intercept.size() == 1 ? intercept[0] : 0.0;
        slice.bitsAllocated = *allocated;
        slice.bitsStored = stored;
        slice.pixelRepresentation = representation;
        const bool signedPixels = representation == 1;
        slice.voxelType = *allocated == 8 ? (signedPixels ? VoxelType::Int8 : VoxelType::UInt8)
                          : *allocated == 16
                              ? (signedPixels ? VoxelType::Int16 : VoxelType::UInt16)
                              : (signedPixels ? VoxelType::Int32 : VoxelType::UInt32);
        slices.push_back(slice);
    }
    std::sort(slices.begin(), slices.end(),
              [](const Slice& a, const Slice& b) { return a.depth < b.depth; });

    const auto name = [](const Slice& slice) {
        return QuotedFileName(std::filesystem::path(slice.file));
    };
    double spacing = 1.0;
    if (slices.size() > 1) {
        spacing = slices[1].depth - slices[0].depth;
        for (std::size_t i = 1; i < slices.size(); ++i) {
            const double gap = slices[i].depth - slices[i - 1].depth;
            if (gap <= 1e-3) {
                Refuse(path, "has two images at the same position: " + name(slices[i - 1]) +
                                 " and " + name(slices[i]));
            }
            spacing = std::min(spacing, gap);
        }
        const double tolerance = std::max(1e-3, 0.01 * spacing);
        for (std::size_t i = 1; i < slices.size(); ++i) {
            const double gap = slices[i].depth - slices[i - 1].depth;
            if (gap - spacing > tolerance) {
                const double steps = gap / spacing;
                if (std::fabs(steps - std::round(steps)) * spacing <= tolerance) {
                    if (!damaged.empty()) { // the slice is there, but cannot be read
                        Refuse(path,
                               "has a damaged slice: " +
                                   QuotedFileName(std::filesystem::path(damaged.front().first)) +
                                   " " + damaged.front().second +
                                   " (the series has a gap between " + name(slices[i - 1]) +
                                   " and " + name(slices[i]) + ")");
                    }
                    Refuse(path, "is missing a slice of its series between " + name(slices[i - 1]) +
                                     " and " + name(slices[i]) + " (" + Millimetres(gap) +
                                     " apart where the others are " + Millimetres(spacing) + ")");
                }
                Refuse(path, "has unevenly spaced slices: " + name(slices[i - 1]) + " and " +
                                 name(slices[i]) + " are " + Millimetres(gap) +
                                 " apart where others are " + Millimetres(spacing));
            }
        }
    }

    VolumeShape shape;
    shape.format = "DICOM";
    const std::optional<std::int64_t> width = ParseInteger(columns);
    const std::optional<std::int64_t> height = ParseInteger(rows);
    if (!width || !height || *width < 1 || *height < 1) {
        Refuse(members.front(), "has no usable image size");
    }
    shape.extent = {*width, *height, static_cast<std::int64_t>(slices.size())};
    const std::vector<double> pixelSpacing = Values(scanner.GetValue(first, kPixelSpacing));
    if (pixelSpacing.size() == 2 && pixelSpacing[0] > 0.0 && pixelSpacing[1] > 0.0) {
        shape.spacing = {pixelSpacing[1], pixelSpacing[0], spacing};
    } else {
        shape.spacing[2] = spacing;
    }
    std::array<std::array<double, 3>, 3> axes{};
    for (std::size_t i = 0; i < 3; ++i) {
        axes[i] = {row[i] / rowLength, column[i] / columnLength, normal[i] / normalLength};
    }
    shape.orientation = axes;
    const std::string bits = Text(scanner.GetValue(first, kBitsAllocated));
    if (!bits.empty()) {
        shape.dataType =
            (Text(scanner.GetValue(first, kPixelRepresentation)) == "1" ? "int" : "uint") + bits;
    }
    shape.modality = Text(scanner.GetValue(first, kModality));
    shape.rescaleSlope = slices.front().slope;
    shape.rescaleIntercept = slices.front().intercept;
    if (series.size() > 1) {
        shape.note = "one of " + std::to_string(series.size()) + " series in the folder";
    }
    const std::filesystem::path seriesPath =
        isFolder ? path : (path.has_parent_path() ? path.parent_path() : folder);
    return std::make_unique<DicomSeriesSource>(seriesPath, std::move(shape), std::move(slices));
}
