// DICOM series through GDCM, in steps: find the folder and list the files GDCM may be
// given; scan the few attributes that place each image (series, position, orientation,
// size, rescale) without its pixels; choose the series (the file's own, or the folder's
// largest); read and check each image's attributes against the series' orientation and
// size; sort along the normal of the image orientation, where the gaps between
// neighbours must be equal (SeriesSpacing); and describe the volume. The pixels are
// decoded one image at a time later (DicomSlices). GDCM's own messages are switched
// off; ours name the file.
//
// Orientation: the image orientation's row and column directions are the x and y axes,
// their cross product (the direction of increasing position) the z axis, all in LPS.

#include "import/DicomSeriesSource.h"

#include "import/DicomPreamble.h"
#include "import/DicomSlices.h"
#include "import/HeaderText.h"
#include "import/SeriesSpacing.h"
#include "import/VoxelType.h"
#include "renderer/VolumeLoadError.h"

#include <gdcmDirectory.h>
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

// Every attribute the steps below read; an attribute not scanned reads as missing.
const gdcm::Tag kScannedTags[] = {kSeriesUid,
                                  kPosition,
                                  kOrientation,
                                  kRows,
                                  kColumns,
                                  kPixelSpacing,
                                  kModality,
                                  kSlope,
                                  kIntercept,
                                  kFrames,
                                  kSamples,
                                  kBitsAllocated,
                                  kPixelRepresentation,
                                  kBitsStored,
                                  kHighBit};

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

// The scanned attributes of one file.
class ScannedFile {
public:
    ScannedFile(const gdcm::Scanner& scanner, const std::string& file)
        : m_scanner(scanner), m_file(file) {}

    const std::string& File() const noexcept { return m_file; }
    const char* Raw(const gdcm::Tag& tag) const { return m_scanner.GetValue(m_file.c_str(), tag); }
    std::string Text(const gdcm::Tag& tag) const { return ::Text(Raw(tag)); }
    std::vector<double> Values(const gdcm::Tag& tag) const { return ::Values(Raw(tag)); }
    std::optional<std::int64_t> Integer(const gdcm::Tag& tag) const {
        return ParseInteger(Text(tag));
    }

private:
    const gdcm::Scanner& m_scanner;
    const std::string& m_file;
};

// What was asked for: a folder, or a file of the series in its folder.
struct SeriesRequest {
    std::filesystem::path path; // as given
    bool isFolder = false;
    std::filesystem::path absolute;
    std::filesystem::path folder; // the folder searched
};

// The series chosen among the folder's.
struct ChosenSeries {
    std::vector<std::string> members; // in the folder's order
    std::size_t seriesInFolder = 0;
};

// The geometry every image of the series shares with its first.
struct SeriesFrame {
    std::vector<double> orientation; // the six direction cosines as stored
    Vector row{};
    Vector column{};
    Vector normal{};
    std::string rows;
    std::string columns;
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

SeriesRequest LocateSeries(const std::filesystem::path& path) {
    std::error_code error;
    SeriesRequest request;
    request.path = path;
    request.isFolder = std::filesystem::is_directory(path, error);
    request.absolute = std::filesystem::absolute(path, error).lexically_normal();
    request.folder = request.isFolder ? request.absolute : request.absolute.parent_path();
    if (!request.isFolder && !std::filesystem::is_regular_file(path, error)) {
        Refuse(path, std::filesystem::exists(path, error) ? "is not a regular file"
                                                          : "cannot be opened: it does not exist");
    }
    if (!request.isFolder) {
        // The file asked for is named with its own problem; the folder's other files
        // that GDCM cannot be given are simply not of the series.
        if (const std::string problem = DicomStructureProblem(path); !problem.empty()) {
            Refuse(path, problem);
        }
    }
    return request;
}

std::vector<std::string> ListSeriesFiles(const SeriesRequest& request) {
    gdcm::Directory directory;
    directory.Load(request.folder.string(), false);
    std::vector<std::string> files;
    std::error_code error;
    for (const std::string& name : directory.GetFilenames()) {
        // Named pipes and devices would block or never end, and GDCM must only see files
        // whose meta group it can parse.
        if (std::filesystem::is_regular_file(name, error) && HasWellFormedDicomPreamble(name)) {
            files.push_back(name);
        }
    }
    return files;
}

void ScanAttributes(gdcm::Scanner& scanner, const std::vector<std::string>& files,
                    const std::filesystem::path& path) {
    for (const gdcm::Tag& tag : kScannedTags) {
        scanner.AddTag(tag);
    }
    try {
        scanner.Scan(files);
    } catch (const std::exception&) {
        Refuse(path, "cannot be read as a DICOM series");
    }
}

ChosenSeries ChooseSeries(const gdcm::Scanner& scanner, const std::vector<std::string>& files,
                          const SeriesRequest& request) {
    const auto placed = [&](const std::string& file) {
        return scanner.IsKey(file.c_str()) && scanner.GetValue(file.c_str(), kPosition) != nullptr;
    };
    std::map<std::string, std::vector<std::string>> series;
    for (const std::string& file : files) {
        if (placed(file)) {
            series[Text(scanner.GetValue(file.c_str(), kSeriesUid))].push_back(file);
        }
    }
    std::string uid;
    if (!request.isFolder) {
        const auto own = std::find_if(files.begin(), files.end(), [&](const std::string& file) {
            return std::filesystem::path(file).filename() == request.absolute.filename();
        });
        if (own == files.end() || !placed(*own)) {
            Refuse(request.path, "is not a DICOM image with a position");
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
            Refuse(request.path, "is a folder, not a volume file");
        }
    }
    return {series[uid], series.size()};
}

SeriesFrame ReadSeriesFrame(const ScannedFile& first) {
    SeriesFrame frame;
    frame.orientation = first.Values(kOrientation);
    if (frame.orientation.size() != 6) {
        Refuse(first.File(), "has no usable image orientation");
    }
    const std::vector<double>& cosines = frame.orientation;
    frame.row = {cosines[0], cosines[1], cosines[2]};
    frame.column = {cosines[3], cosines[4], cosines[5]};
    frame.normal = Cross(frame.row, frame.column);
    frame.rows = first.Text(kRows);
    frame.columns = first.Text(kColumns);
    return frame;
}

// Refuses an image that does not share the series' frame or holds more than one grey
// image.
void CheckImageFits(const ScannedFile& image, const SeriesFrame& frame) {
    if (image.Values(kOrientation) != frame.orientation) {
        Refuse(image.File(), "has another image orientation than the rest of its series");
    }
    if (image.Text(kRows) != frame.rows || image.Text(kColumns) != frame.columns) {
        Refuse(image.File(), "has an image of another size than the rest of its series");
    }
    if (const std::optional<std::int64_t> frames = image.Integer(kFrames); frames && *frames > 1) {
        Refuse(image.File(), "holds several frames, which is not supported");
    }
    // GDCM asserts on a pixel format it does not expect: only plain grey pixels pass.
    const std::int64_t samples = image.Integer(kSamples).value_or(1);
    if (samples != 1) {
        Refuse(image.File(), "has " + std::to_string(samples) +
                                 " samples per pixel (only grey images can be read)");
    }
}

// The pixel layout of `slice` from its image's attributes.
void ReadPixelFormat(const ScannedFile& image, DicomSlice& slice) {
    const std::optional<std::int64_t> allocated = image.Integer(kBitsAllocated);
    const std::int64_t stored = image.Integer(kBitsStored).value_or(allocated.value_or(0));
    const std::int64_t highBit = image.Integer(kHighBit).value_or(stored - 1);
    const std::int64_t representation = image.Integer(kPixelRepresentation).value_or(0);
    // The high bit one below the bits stored, as the image modules require: GDCM's
    // decoders assert on other layouts.
    if (!allocated || (*allocated != 8 && *allocated != 16 && *allocated != 32) || stored < 1 ||
        stored > *allocated || highBit != stored - 1 ||
        (representation != 0 && representation != 1)) {
        Refuse(image.File(), allocated == 64 ? "has pixels of a type that cannot be shown"
                                             : "has a pixel format that cannot be read");
    }
    slice.bitsAllocated = *allocated;
    slice.bitsStored = stored;
    slice.pixelRepresentation = representation;
    const bool signedPixels = representation == 1;
    slice.voxelType = *allocated == 8    ? (signedPixels ? VoxelType::Int8 : VoxelType::UInt8)
                      : *allocated == 16 ? (signedPixels ? VoxelType::Int16 : VoxelType::UInt16)
                                         : (signedPixels ? VoxelType::Int32 : VoxelType::UInt32);
}

DicomSlice ReadSliceAttributes(const ScannedFile& image, const SeriesFrame& frame) {
    CheckImageFits(image, frame);
    DicomSlice slice;
    ReadPixelFormat(image, slice);
    const std::vector<double> position = image.Values(kPosition);
    if (position.size() != 3) {
        Refuse(image.File(), "has no usable image position");
    }
    slice.file = image.File();
    slice.depth = position[0] * frame.normal[0] + position[1] * frame.normal[1] +
                  position[2] * frame.normal[2];
    const std::vector<double> slope = image.Values(kSlope);
    const std::vector<double> intercept = image.Values(kIntercept);
    slice.slope = slope.size() == 1 ? slope[0] : 1.0;
    slice.intercept = intercept.size() == 1 ? intercept[0] : 0.0;
    return slice;
}

// The series' images in order along the normal.
std::vector<DicomSlice> ReadSlices(const gdcm::Scanner& scanner,
                                   const std::vector<std::string>& members,
                                   const SeriesFrame& frame) {
    std::vector<DicomSlice> slices;
    slices.reserve(members.size());
    for (const std::string& file : members) {
        slices.push_back(ReadSliceAttributes(ScannedFile(scanner, file), frame));
    }
    std::sort(slices.begin(), slices.end(),
              [](const DicomSlice& a, const DicomSlice& b) { return a.depth < b.depth; });
    return slices;
}

// The spacing of the sorted `slices`; refuses the series at `path` when it is not even.
double CheckedSliceSpacing(const std::filesystem::path& path,
                           const std::vector<DicomSlice>& slices) {
    std::vector<double> depths;
    depths.reserve(slices.size());
    for (const DicomSlice& slice : slices) {
        depths.push_back(slice.depth);
    }
    const SeriesSpacingResult result = SeriesSpacing(depths);
    if (result.fault == SpacingFault::None) {
        return result.spacing;
    }
    const auto name = [&](std::size_t i) {
        return QuotedFileName(std::filesystem::path(slices[i].file));
    };
    const std::string before = name(result.after - 1);
    const std::string after = name(result.after);
    switch (result.fault) {
    case SpacingFault::SamePosition:
        Refuse(path, "has two images at the same position: " + before + " and " + after);
    case SpacingFault::MissingSlice:
        Refuse(path, "is missing a slice of its series between " + before + " and " + after + " (" +
                         Millimetres(result.gap) + " apart where the others are " +
                         Millimetres(result.spacing) + ")");
    case SpacingFault::Uneven:
    case SpacingFault::None:
        break;
    }
    Refuse(path, "has unevenly spaced slices: " + before + " and " + after + " are " +
                     Millimetres(result.gap) + " apart where others are " +
                     Millimetres(result.spacing));
}

VolumeShape SeriesShape(const ScannedFile& first, const SeriesFrame& frame,
                        const std::vector<DicomSlice>& slices, double spacing) {
    VolumeShape shape;
    shape.format = "DICOM";
    const std::optional<std::int64_t> width = ParseInteger(frame.columns);
    const std::optional<std::int64_t> height = ParseInteger(frame.rows);
    if (!width || !height || *width < 1 || *height < 1) {
        Refuse(first.File(), "has no usable image size");
    }
    shape.extent = {*width, *height, static_cast<std::int64_t>(slices.size())};
    const std::vector<double> pixelSpacing = first.Values(kPixelSpacing);
    if (pixelSpacing.size() == 2 && pixelSpacing[0] > 0.0 && pixelSpacing[1] > 0.0) {
        shape.spacing = {pixelSpacing[1], pixelSpacing[0], spacing};
    } else {
        shape.spacing[2] = spacing;
    }
    const double rowLength = std::hypot(frame.row[0], frame.row[1], frame.row[2]);
    const double columnLength = std::hypot(frame.column[0], frame.column[1], frame.column[2]);
    const double normalLength = std::hypot(frame.normal[0], frame.normal[1], frame.normal[2]);
    if (!(rowLength > 0.0 && columnLength > 0.0 && normalLength > 1e-3)) {
        Refuse(first.File(), "has an impossible image orientation");
    }
    std::array<std::array<double, 3>, 3> axes{};
    for (std::size_t i = 0; i < 3; ++i) {
        axes[i] = {frame.row[i] / rowLength, frame.column[i] / columnLength,
                   frame.normal[i] / normalLength};
    }
    shape.orientation = axes;
    const std::string bits = first.Text(kBitsAllocated);
    if (!bits.empty()) {
        shape.dataType = (first.Text(kPixelRepresentation) == "1" ? "int" : "uint") + bits;
    }
    shape.modality = first.Text(kModality);
    shape.rescaleSlope = slices.front().slope;
    shape.rescaleIntercept = slices.front().intercept;
    return shape;
}

// The name the volume goes by: the folder asked for, or the folder of the file.
std::filesystem::path SeriesPath(const SeriesRequest& request) {
    if (request.isFolder) {
        return request.path;
    }
    return request.path.has_parent_path() ? request.path.parent_path() : request.folder;
}

} // namespace

std::unique_ptr<CubeSource> OpenDicomSeriesSource(const std::filesystem::path& path) {
    QuietGdcm();
    const SeriesRequest request = LocateSeries(path);
    const std::vector<std::string> files = ListSeriesFiles(request);
    gdcm::Scanner scanner;
    ScanAttributes(scanner, files, path);
    const ChosenSeries series = ChooseSeries(scanner, files, request);
    const ScannedFile first(scanner, series.members.front());
    const SeriesFrame frame = ReadSeriesFrame(first);
    std::vector<DicomSlice> slices = ReadSlices(scanner, series.members, frame);
    const double spacing = CheckedSliceSpacing(path, slices);
    VolumeShape shape = SeriesShape(first, frame, slices, spacing);
    if (series.seriesInFolder > 1) {
        shape.note = "one of " + std::to_string(series.seriesInFolder) + " series in the folder";
    }
    return MakeDicomSliceSource(SeriesPath(request), std::move(shape), std::move(slices));
}
