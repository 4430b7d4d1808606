// DICOM series through GDCM, in steps: find the folder and list the files GDCM may be
// given; scan the few attributes that place each image (series, position, orientation,
// size, rescale) without its pixels; choose the series (the file's own, or the folder's
// largest, where a multi-frame file counts its frames); read and check each image's
// attributes against the series' orientation and size (or, for a multi-frame file, each
// frame's from its functional groups: DicomFrames); sort along the normal of the image
// orientation and fit the positions to a regular grid (SeriesSpacing), placing each
// slice of the grid on or between the images; and describe the volume. The pixels are
// decoded one image at a time later (DicomSlices). GDCM's own messages are switched
// off; ours name the file.
//
// Orientation: the image orientation's row and column directions are the x and y axes,
// their cross product (the direction of increasing position) the z axis, all in LPS.

#include "import/DicomSeriesSource.h"

#include "import/DataStream.h"
#include "import/DicomFrames.h"
#include "import/DicomPreamble.h"
#include "import/DicomSlices.h"
#include "import/HeaderText.h"
#include "import/SeriesSpacing.h"
#include "import/VoxelType.h"
#include "renderer/VolumeLoadError.h"

#include <gdcmScanner.h>
#include <gdcmTrace.h>
#include <gdcmUIDs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
const gdcm::Tag kSopClass(0x0008, 0x0016);
const gdcm::Tag kSliceThickness(0x0018, 0x0050);
const gdcm::Tag kSpacingBetweenSlices(0x0018, 0x0088);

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
                                  kHighBit,
                                  kSopClass,
                                  kSliceThickness,
                                  kSpacingBetweenSlices};

using Vector = std::array<double, 3>;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& problem) {
    throw VolumeLoadError(path, QuotedFileName(path) + " " + problem);
}

// "a\b\c" as numbers; empty when a value is missing or malformed.
std::vector<double> Values(const char* text) {
    return text == nullptr ? std::vector<double>() : ParseNumberList(text, '\\');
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

// The folder's entries that can be handed to GDCM, and what was left out.
struct SeriesFiles {
    std::vector<std::string> files;
    std::vector<std::string> unreadable; // entries that cannot be read, by name
    // The first DICOM file (one with the preamble) refused by the structure check.
    std::string refusedFile;
    std::string refusal;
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
    bool multiFrame = false; // one file whose frames are the slices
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

bool HasDicomPreamble(const std::filesystem::path& file) {
    try {
        const std::string start = ReadFileStart(file, 132, DataCoding::Raw);
        return start.size() == 132 && start.compare(128, 4, "DICM") == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The folder's regular files that GDCM may parse, in the order of their names. An entry
// that cannot be read (a dangling link, a named pipe, a device, a file without read
// permission) is left out and named, and the listing goes on: pipes and devices would
// block or never end.
SeriesFiles ListSeriesFiles(const SeriesRequest& request) {
    SeriesFiles listed;
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(request.folder, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error && entries.empty()) {
        Refuse(request.path, "cannot be read: " + error.message());
    }
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries) {
        std::error_code status;
        if (std::filesystem::is_directory(entry, status)) {
            continue; // a series is one folder's files
        }
        if (!std::filesystem::is_regular_file(entry, status) ||
            ::access(entry.c_str(), R_OK) != 0) {
            listed.unreadable.push_back(QuotedFileName(entry.filename()));
            continue;
        }
        if (const std::string problem = DicomStructureProblem(entry); problem.empty()) {
            listed.files.push_back(entry.string());
        } else if (listed.refusal.empty() && HasDicomPreamble(entry)) {
            listed.refusedFile = entry.string();
            listed.refusal = problem;
        }
    }
    return listed;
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

const char* const kSegmentationClass = "1.2.840.10008.5.1.4.1.1.66.4";

// A file of several frames, or of frames placed by functional groups (which have no
// image position of the file's own).
bool IsMultiFrame(const gdcm::Scanner& scanner, const std::string& file) {
    const std::optional<std::int64_t> frames =
        ParseInteger(Text(scanner.GetValue(file.c_str(), kFrames)));
    return scanner.IsKey(file.c_str()) && frames &&
           (*frames > 1 || scanner.GetValue(file.c_str(), kPosition) == nullptr) &&
           Text(scanner.GetValue(file.c_str(), kSopClass)) != kSegmentationClass;
}

// Why a file is not read as an image: what its SOP class says it is.
std::string WhyNoPosition(const gdcm::Scanner& scanner, const std::string& file) {
    const std::string sopClass =
        file.empty() ? std::string() : Text(scanner.GetValue(file.c_str(), kSopClass));
    if (sopClass == kSegmentationClass) {
        return "is a DICOM segmentation (Segmentation Storage), whose frames are masks of "
               "another image, not an image volume";
    }
    if (sopClass.empty()) {
        return "is not a DICOM image with a position";
    }
    gdcm::UIDs uid;
    const char* name = uid.SetFromUID(sopClass.c_str()) ? uid.GetName() : nullptr;
    if (name == nullptr || *name == '\0') {
        return "is a DICOM object of the class " + QuotedText(sopClass) +
               " without an image position";
    }
    return "is a DICOM " + std::string(name) + " object, which has no image position to read";
}

ChosenSeries ChooseSeries(const gdcm::Scanner& scanner, const SeriesFiles& listed,
                          const SeriesRequest& request) {
    const std::vector<std::string>& files = listed.files;
    const auto placed = [&](const std::string& file) {
        return scanner.IsKey(file.c_str()) &&
               ((scanner.GetValue(file.c_str(), kPosition) != nullptr &&
                 Text(scanner.GetValue(file.c_str(), kSopClass)) != kSegmentationClass) ||
                IsMultiFrame(scanner, file));
    };
    // A series counts its slices: a multi-frame file its frames.
    const auto slicesOf = [&](const std::string& file) -> std::size_t {
        if (!IsMultiFrame(scanner, file)) {
            return 1;
        }
        return static_cast<std::size_t>(std::max<std::int64_t>(
            1, *ParseInteger(Text(scanner.GetValue(file.c_str(), kFrames)))));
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
            Refuse(request.path, WhyNoPosition(scanner, own == files.end() ? "" : *own));
        }
        uid = Text(scanner.GetValue(own->c_str(), kSeriesUid));
    } else {
        std::size_t most = 0;
        for (const auto& [key, members] : series) {
            std::size_t count = 0;
            for (const std::string& member : members) {
                count += slicesOf(member);
            }
            if (count > most) {
                most = count;
                uid = key;
            }
        }
        if (most == 0 && !listed.refusal.empty()) {
            Refuse(request.path, "holds no DICOM series that can be read: " +
                                     QuotedFileName(std::filesystem::path(listed.refusedFile)) +
                                     " " + listed.refusal);
        }
        if (most == 0 && !files.empty() && scanner.IsKey(files.front().c_str())) {
            Refuse(request.path, "holds no DICOM series that can be read: " +
                                     QuotedFileName(std::filesystem::path(files.front())) + " " +
                                     WhyNoPosition(scanner, files.front()));
        }
        if (most == 0) {
            // Without a series in it a folder is what it was before series could be read.
            Refuse(request.path, "is a folder, not a volume file");
        }
    }
    const std::vector<std::string>& members = series[uid];
    return {members, series.size(), members.size() == 1 && IsMultiFrame(scanner, members.front())};
}

SeriesFrame ReadSeriesFrame(const ScannedFile& first, std::vector<double> orientation) {
    SeriesFrame frame;
    frame.orientation = std::move(orientation);
    if (frame.orientation.size() != 6) {
        Refuse(first.File(), "has no usable image orientation");
    }
    const std::vector<double>& cosines = frame.orientation;
    frame.row = {cosines[0], cosines[1], cosines[2]};
    frame.column = {cosines[3], cosines[4], cosines[5]};
    frame.normal = Cross(frame.row, frame.column);
    // Before any position is projected on the normal: rows and columns that are
    // parallel would put every image at depth 0.
    const double rowLength = std::hypot(frame.row[0], frame.row[1], frame.row[2]);
    const double columnLength = std::hypot(frame.column[0], frame.column[1], frame.column[2]);
    const double normalLength = std::hypot(frame.normal[0], frame.normal[1], frame.normal[2]);
    if (!(rowLength > 0.0 && columnLength > 0.0 && normalLength > 1e-3)) {
        Refuse(first.File(), "has an impossible image orientation");
    }
    // A unit normal, so that depths are millimetres whatever the rows and columns'
    // lengths and angle.
    for (double& component : frame.normal) {
        component /= normalLength;
    }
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

double Depth(const Vector& position, const SeriesFrame& frame) {
    return position[0] * frame.normal[0] + position[1] * frame.normal[1] +
           position[2] * frame.normal[2];
}

// A rescale value: `absent` when the element is missing or empty; refused when it is
// there but no finite number, since a default would silently change every value.
double RescaleValue(const ScannedFile& image, const gdcm::Tag& tag, const char* name,
                    double absent) {
    const std::string text = image.Text(tag);
    if (text.empty()) {
        return absent;
    }
    const std::vector<double> values = ::Values(text.c_str());
    if (values.size() != 1) {
        char element[16];
        std::snprintf(element, sizeof element, "(%04X,%04X)", tag.GetGroup(), tag.GetElement());
        Refuse(image.File(), "has the DICOM element " + std::string(element) + " " + name + " " +
                                 QuotedText(text) + ", which is not a finite number");
    }
    return values.front();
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
    slice.position = {position[0], position[1], position[2]};
    slice.depth = Depth(slice.position, frame);
    slice.slope = RescaleValue(image, kSlope, "RescaleSlope", 1.0);
    slice.intercept = RescaleValue(image, kIntercept, "RescaleIntercept", 0.0);
    if (slice.slope == 0.0) {
        Refuse(image.File(), "has the DICOM element (0028,1053) RescaleSlope 0, which would make "
                             "every value the same");
    }
    return slice;
}

// The frames of a multi-frame `image` as slices in order along the normal.
std::vector<DicomSlice> ReadFrameSlices(const ScannedFile& image, const DicomFrames& frames,
                                        const SeriesFrame& frame) {
    if (const std::int64_t samples = image.Integer(kSamples).value_or(1); samples != 1) {
        Refuse(image.File(), "has " + std::to_string(samples) +
                                 " samples per pixel (only grey images can be read)");
    }
    DicomSlice common;
    ReadPixelFormat(image, common);
    common.file = image.File();
    common.frames = static_cast<std::int64_t>(frames.frames.size());
    std::vector<DicomSlice> slices;
    slices.reserve(frames.frames.size());
    for (std::size_t f = 0; f < frames.frames.size(); ++f) {
        DicomSlice slice = common;
        slice.frame = static_cast<std::int64_t>(f);
        slice.position = frames.frames[f].position;
        slice.depth = Depth(slice.position, frame);
        slice.slope = frames.frames[f].slope;
        slice.intercept = frames.frames[f].intercept;
        slices.push_back(std::move(slice));
    }
    std::stable_sort(slices.begin(), slices.end(),
                     [](const DicomSlice& a, const DicomSlice& b) { return a.depth < b.depth; });
    return slices;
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

// The regular grid of the sorted `slices`; refuses the series at `path` when a slice is
// missing or the positions are further off a grid than rounding and jitter explain.
// A gap where a slice is missing is blamed on a damaged file of the folder if there is
// one: the slice is most likely there, but cannot be read.
SeriesSpacingResult CheckedSliceGrid(const std::filesystem::path& path,
                                     const std::vector<DicomSlice>& slices,
                                     const SeriesFiles& listed) {
    std::vector<double> depths;
    depths.reserve(slices.size());
    for (const DicomSlice& slice : slices) {
        depths.push_back(slice.depth);
    }
    SeriesSpacingResult result = SeriesSpacing(depths);
    if (result.fault == SpacingFault::None) {
        return result;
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
        if (!listed.refusal.empty()) {
            Refuse(path, "has a damaged slice: " +
                             QuotedFileName(std::filesystem::path(listed.refusedFile)) + " " +
                             listed.refusal + " (the series has a gap between " + before + " and " +
                             after + ")");
        }
        Refuse(path, "is missing a slice of its series between " + before + " and " + after + " (" +
                         Millimetres(result.gap) + " apart where the others are " +
                         Millimetres(result.spacing) + ")");
    case SpacingFault::Uneven:
    case SpacingFault::None:
        break;
    }
    Refuse(path, "has unevenly spaced slices: " + before + " and " + after + " are " +
                     Millimetres(result.gap) + " apart where others are " +
                     Millimetres(result.medianGap));
}

// Where each slice of the grid lies among the images: on the image of its index where
// that image is within 0.001 mm of the grid position, else between it and the
// neighbour on the far side of the grid position (the nearest image at either end).
std::vector<DicomSlicePlace> GridPlaces(const std::vector<DicomSlice>& slices,
                                        const SeriesSpacingResult& grid) {
    constexpr double kOnGrid = 1e-3;
    std::vector<DicomSlicePlace> places(slices.size());
    const std::size_t last = slices.size() - 1;
    for (std::size_t k = 0; k < slices.size(); ++k) {
        const double target = grid.origin + grid.spacing * static_cast<double>(k);
        const double off = slices[k].depth - target;
        if (std::fabs(off) <= kOnGrid || (off > 0.0 && k == 0) || (off < 0.0 && k == last)) {
            places[k] = {k, 0.0};
            continue;
        }
        const std::size_t below = off > 0.0 ? k - 1 : k;
        const double from = slices[below].depth;
        places[k] = {below, (target - from) / (slices[below + 1].depth - from)};
    }
    return places;
}

// The depth of a single image: the spacing its series would have, or its thickness.
double SingleImageDepth(const ScannedFile& image) {
    for (const gdcm::Tag& tag : {kSpacingBetweenSlices, kSliceThickness}) {
        const std::vector<double> value = image.Values(tag);
        if (value.size() == 1 && value[0] > 0.0) {
            return value[0];
        }
    }
    return 1.0;
}

VolumeShape SeriesShape(const ScannedFile& first, const SeriesFrame& frame,
                        const std::vector<DicomSlice>& slices,
                        const std::vector<double>& pixelSpacing, double spacing) {
    VolumeShape shape;
    shape.format = "DICOM";
    const std::optional<std::int64_t> width = ParseInteger(frame.columns);
    const std::optional<std::int64_t> height = ParseInteger(frame.rows);
    if (!width || !height || *width < 1 || *height < 1) {
        Refuse(first.File(), "has no usable image size");
    }
    shape.extent = {*width, *height, static_cast<std::int64_t>(slices.size())};
    if (pixelSpacing.size() == 2 && pixelSpacing[0] > 0.0 && pixelSpacing[1] > 0.0) {
        shape.spacing = {pixelSpacing[1], pixelSpacing[0], spacing};
    } else {
        shape.spacing[2] = spacing;
    }
    const double rowLength = std::hypot(frame.row[0], frame.row[1], frame.row[2]);
    const double columnLength = std::hypot(frame.column[0], frame.column[1], frame.column[2]);
    const double normalLength = std::hypot(frame.normal[0], frame.normal[1], frame.normal[2]);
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
    const auto [lowSlope, highSlope] = std::minmax_element(
        slices.begin(), slices.end(),
        [](const DicomSlice& a, const DicomSlice& b) { return a.slope < b.slope; });
    const auto [lowIntercept, highIntercept] = std::minmax_element(
        slices.begin(), slices.end(),
        [](const DicomSlice& a, const DicomSlice& b) { return a.intercept < b.intercept; });
    if (lowSlope->slope != highSlope->slope ||
        lowIntercept->intercept != highIntercept->intercept) {
        shape.rescaleRange = RescaleRange{{lowSlope->slope, highSlope->slope},
                                          {lowIntercept->intercept, highIntercept->intercept}};
    }
    return shape;
}

// The step from one slice of the grid to the next: the fitted spacing along the normal
// plus the least-squares slope of the positions' offset across it, which a tilted
// gantry makes (the image plane tilted while the table moves along its own axis).
Vector SliceStep(const std::vector<DicomSlice>& slices, const SeriesFrame& frame, double spacing) {
    Vector step{};
    for (std::size_t i = 0; i < 3; ++i) {
        step[i] = spacing * frame.normal[i];
    }
    const std::size_t count = slices.size();
    if (count < 2) {
        return step;
    }
    const double middle = 0.5 * static_cast<double>(count - 1);
    double weights = 0.0;
    Vector slope{};
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) - middle;
        weights += t * t;
        for (std::size_t i = 0; i < 3; ++i) {
            slope[i] += t * (slices[k].position[i] - slices[k].depth * frame.normal[i]);
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        step[i] += slope[i] / weights;
    }
    return step;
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
    const SeriesFiles listed = ListSeriesFiles(request);
    gdcm::Scanner scanner;
    ScanAttributes(scanner, listed.files, path);
    const ChosenSeries series = ChooseSeries(scanner, listed, request);
    const ScannedFile first(scanner, series.members.front());
    std::vector<DicomSlice> slices;
    std::vector<double> pixelSpacing = first.Values(kPixelSpacing);
    double singleDepth = SingleImageDepth(first);
    SeriesFrame frame;
    if (series.multiFrame) {
        const DicomFrames frames =
            ReadDicomFrames(first.File(), first.Integer(kFrames).value_or(1));
        frame = ReadSeriesFrame(first, frames.orientation);
        slices = ReadFrameSlices(first, frames, frame);
        pixelSpacing = frames.pixelSpacing;
        if (frames.sliceThickness > 0.0) {
            singleDepth = frames.sliceThickness;
        }
    } else {
        frame = ReadSeriesFrame(first, first.Values(kOrientation));
        slices = ReadSlices(scanner, series.members, frame);
    }
    const SeriesSpacingResult grid = CheckedSliceGrid(path, slices, listed);
    std::vector<DicomSlicePlace> places = GridPlaces(slices, grid);
    VolumeShape shape = SeriesShape(first, frame, slices, pixelSpacing,
                                    slices.size() == 1 ? singleDepth : grid.spacing);
    std::vector<std::string> notes;
    const Vector step = SliceStep(slices, frame, grid.spacing);
    const double stepLength = std::hypot(step[0], step[1], step[2]);
    const double tilt = std::acos(std::min(1.0, grid.spacing / stepLength)) * 180.0 / M_PI;
    // Below a twentieth of a degree the offsets are the positions' rounding.
    if (slices.size() > 1 && tilt > 0.05) {
        auto& axes = *shape.orientation;
        for (std::size_t i = 0; i < 3; ++i) {
            axes[i][2] = step[i] / stepLength;
        }
        shape.spacing[2] = stepLength;
        char degrees[32];
        std::snprintf(degrees, sizeof degrees, "%.1f", tilt);
        notes.push_back("slices tilted by " + std::string(degrees) +
                        " degrees to the table (gantry tilt): shown in their true geometry");
    }
    if (series.seriesInFolder > 1) {
        notes.push_back("one of " + std::to_string(series.seriesInFolder) +
                        " series in the folder");
    }
    if (std::fabs(grid.largestDeviation) > 0.01 * grid.spacing) {
        notes.push_back("slice positions lie up to " +
                        Millimetres(std::fabs(grid.largestDeviation)) + " off a regular grid of " +
                        Millimetres(grid.spacing) + "; slices are interpolated to it");
    }
    if (!listed.unreadable.empty()) {
        std::string names;
        for (const std::string& name : listed.unreadable) {
            names += (names.empty() ? "" : ", ") + name;
        }
        notes.push_back("skipped " + std::to_string(listed.unreadable.size()) +
                        (listed.unreadable.size() == 1 ? " entry" : " entries") +
                        " of the folder that cannot be read: " + names);
    }
    for (const std::string& note : notes) {
        shape.note += (shape.note.empty() ? "" : "; ") + note;
    }
    return MakeDicomSliceSource(SeriesPath(request), std::move(shape), std::move(slices),
                                std::move(places));
}
