// NRRD: a text header of "field: value" lines, ended by an empty line (or by the end of
// a detached header), then the data. Our own reader: the header is a dozen lines, and
// the voxels go through the same streaming path as the other raw formats. The steps:
// read the header's fields; the voxel type; the axes (sizes, space directions, kinds);
// the volume's shape and orientation; the byte order and the encoding; where the data
// are (attached after the header or in a file of their own, after a byte skip); then
// the stream of the chosen volume (the first unless asked). Text ("ascii") data are
// parsed as they are read, as doubles.
//
// Orientation: the space directions (one vector per axis, their lengths the spacing) in
// the header's space, turned into LPS; without them "spacings" gives the spacing and the
// volume has no orientation.

#include "import/NrrdSource.h"

#include "import/DataStream.h"
#include "import/HeaderText.h"
#include "import/KeyValueHeader.h"
#include "import/RawVolumeSource.h"
#include "import/TextDataStream.h"
#include "renderer/VolumeLoadError.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>

namespace {

constexpr std::size_t kMostHeaderBytes = 1 << 16;

const std::map<std::string, VoxelType> kTypes = {
    {"signed char", VoxelType::Int8},
    {"int8", VoxelType::Int8},
    {"int8_t", VoxelType::Int8},
    {"uchar", VoxelType::UInt8},
    {"unsigned char", VoxelType::UInt8},
    {"uint8", VoxelType::UInt8},
    {"uint8_t", VoxelType::UInt8},
    {"short", VoxelType::Int16},
    {"short int", VoxelType::Int16},
    {"signed short", VoxelType::Int16},
    {"signed short int", VoxelType::Int16},
    {"int16", VoxelType::Int16},
    {"int16_t", VoxelType::Int16},
    {"ushort", VoxelType::UInt16},
    {"unsigned short", VoxelType::UInt16},
    {"unsigned short int", VoxelType::UInt16},
    {"uint16", VoxelType::UInt16},
    {"uint16_t", VoxelType::UInt16},
    {"int", VoxelType::Int32},
    {"signed int", VoxelType::Int32},
    {"int32", VoxelType::Int32},
    {"int32_t", VoxelType::Int32},
    {"uint", VoxelType::UInt32},
    {"unsigned int", VoxelType::UInt32},
    {"uint32", VoxelType::UInt32},
    {"uint32_t", VoxelType::UInt32},
    {"float", VoxelType::Float32},
    {"double", VoxelType::Float64},
};

using Directions = std::vector<std::optional<std::array<double, 3>>>;

struct NrrdHeader {
    KeyValueHeader fields;
    std::optional<std::size_t> dataStart; // after the empty line that ends the header
};

struct NrrdAxes {
    std::size_t count = 0;
    std::vector<std::int64_t> extents;
    Directions directions; // empty without "space directions"
};

// Where the data of the first volume are.
struct NrrdData {
    std::filesystem::path file;
    std::uint64_t offset = 0;  // where the header ends in an attached file
    std::int64_t byteSkip = 0; // -1: the data are the file's last bytes
};

// "(1,0,0) none (0,0.5,0)": one vector or "none" per axis.
Directions ParseDirections(const KeyValueHeader& header, const std::string& text) {
    std::string packed;
    int depth = 0;
    for (const char c : text) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (!(depth > 0 && (c == ' ' || c == '\t'))) {
            packed += c;
        }
    }
    Directions directions;
    for (const std::string& word : SplitWords(packed)) {
        if (ToLower(word) == "none") {
            directions.emplace_back();
            continue;
        }
        if (word.size() < 2 || word.front() != '(' || word.back() != ')') {
            header.Refuse("has a malformed space direction \"" + word + "\"");
        }
        std::array<double, 3> vector{};
        std::string_view inner(word);
        inner = inner.substr(1, inner.size() - 2);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto comma = inner.find(',');
            const std::optional<double> value = ParseDouble(inner.substr(0, comma));
            if (!value || (i < 2) == (comma == std::string_view::npos)) {
                header.Refuse("has a malformed space direction \"" + word + "\"");
            }
            vector[i] = *value;
            inner = comma == std::string_view::npos ? std::string_view() : inner.substr(comma + 1);
        }
        directions.emplace_back(vector);
    }
    return directions;
}

// Signs that take a vector of the header's space into LPS; nullopt for spaces that are
// not patient spaces.
std::optional<std::array<double, 3>> ToLps(const std::string& space) {
    const std::string name = ToLower(space);
    if (name == "right-anterior-superior" || name == "ras") {
        return std::array<double, 3>{-1, -1, 1};
    }
    if (name == "left-anterior-superior" || name == "las") {
        return std::array<double, 3>{1, -1, 1};
    }
    if (name == "left-posterior-superior" || name == "lps") {
        return std::array<double, 3>{1, 1, 1};
    }
    return std::nullopt;
}

const std::string& Required(const KeyValueHeader& header, const char* name) {
    return header.Require(name, std::string("has no \"") + name + "\" field");
}

NrrdHeader ReadNrrdHeader(const std::filesystem::path& path) {
    const std::string text = ReadFileStart(path, kMostHeaderBytes, DataCoding::Raw);
    NrrdHeader header{KeyValueHeader(path), std::nullopt};
    if (text.rfind("NRRD000", 0) != 0) {
        header.fields.Refuse("is not a NRRD file (it does not start with \"NRRD000\")");
    }
    // Line by line after the magic line; an empty line ends the header.
    for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
        const std::size_t begin = at + 1;
        at = text.find('\n', begin);
        const std::string_view line = std::string_view(text).substr(
            begin, (at == std::string::npos ? text.size() : at) - begin);
        if (TrimSpaces(line).empty()) {
            if (at != std::string::npos) {
                header.dataStart = at + 1;
            }
            break;
        }
        if (line.front() == '#' || line.find(":=") != std::string_view::npos) {
            continue;
        }
        if (!header.fields.AddLine(line, ": ")) {
            header.fields.Refuse("has a malformed header line \"" + std::string(TrimSpaces(line)) +
                                 "\"");
        }
    }
    return header;
}

NrrdAxes ReadAxes(const KeyValueHeader& header) {
    NrrdAxes axes;
    axes.count = header.AxisCount(Required(header, "dimension"));
    const std::vector<std::string> sizes = SplitWords(Required(header, "sizes"));
    header.CheckSizeCount(sizes.size(), axes.count);
    for (const std::string& size : sizes) {
        const std::optional<std::int64_t> extent = ParseInteger(size);
        if (!extent || *extent < 1) {
            header.Refuse("has an impossible size \"" + size + "\"");
        }
        axes.extents.push_back(*extent);
    }
    if (const std::string* value = header.Find({"space directions"})) {
        axes.directions = ParseDirections(header, *value);
        if (axes.directions.size() != axes.count) {
            header.Refuse("has " + std::to_string(axes.directions.size()) +
                          " space directions for " + std::to_string(axes.count) + " dimensions");
        }
    }
    std::vector<std::string> kinds;
    if (const std::string* value = header.Find({"kinds"})) {
        kinds = SplitWords(*value);
    }
    // A 4-D volume must have its extra axis slowest: a time series or a list of volumes.
    if (axes.count == 4) {
        const bool firstIsRange =
            (!axes.directions.empty() && !axes.directions[0]) ||
            (kinds.size() == 4 && ToLower(kinds[0]) != "domain" && ToLower(kinds[0]) != "space");
        if (firstIsRange) {
            header.Refuse("holds several values per voxel, which cannot be shown");
        }
    }
    return axes;
}

VolumeShape NrrdShape(const KeyValueHeader& header, VoxelType type, const NrrdAxes& axes) {
    VolumeShape shape;
    shape.format = "NRRD";
    shape.dataType = VoxelTypeName(type);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        shape.extent[axis] = axis < axes.count ? axes.extents[axis] : 1;
    }
    const Directions& directions = axes.directions;
    if (directions.size() >= 3 && directions[0] && directions[1] && directions[2]) {
        std::array<std::array<double, 3>, 3> columns{};
        const std::string* space = header.Find({"space"});
        const std::optional<std::array<double, 3>> signs = space ? ToLps(*space) : std::nullopt;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            for (std::size_t row = 0; row < 3; ++row) {
                columns[row][axis] = (*directions[axis])[row] * (signs ? (*signs)[row] : 1.0);
            }
        }
        const auto unit = UnitAxes(header.Path(), columns, shape.spacing);
        if (signs) {
            shape.orientation = unit;
        }
    } else if (const std::string* value = header.Find({"spacings"})) {
        const std::vector<std::string> words = SplitWords(*value);
        for (std::size_t axis = 0; axis < std::min<std::size_t>(3, words.size()); ++axis) {
            const std::optional<double> step = ParseDouble(words[axis]);
            if (step && *step != 0.0) {
                shape.spacing[axis] = std::abs(*step);
            }
        }
    }
    return shape;
}

// How the data are stored: NRRD's "raw", "gzip" and "ascii" (also "text", "txt").
enum class NrrdEncoding { Raw, Gzip, Text };

NrrdEncoding ReadEncoding(const KeyValueHeader& header) {
    const std::string name = ToLower(Required(header, "encoding"));
    if (name == "gzip" || name == "gz") {
        return NrrdEncoding::Gzip;
    }
    if (name == "ascii" || name == "text" || name == "txt") {
        return NrrdEncoding::Text;
    }
    if (name != "raw") {
        header.Refuse("has data in the \"" + Required(header, "encoding") +
                      "\" encoding (raw, gzip and ascii can be read)");
    }
    return NrrdEncoding::Raw;
}

// Text data are handed on as doubles in this machine's order, whatever the type.
VoxelEncoding ReadByteOrder(const KeyValueHeader& header, VoxelType type, NrrdEncoding coding) {
    VoxelEncoding encoding;
    encoding.type = type;
    if (coding == NrrdEncoding::Text) {
        encoding.type = VoxelType::Float64;
        return encoding;
    }
    if (const std::string* endian = header.Find({"endian"})) {
        const std::string name = ToLower(*endian);
        if (name != "little" && name != "big") {
            header.Refuse("has an unknown byte order \"" + *endian + "\"");
        }
        encoding.swapBytes = (name == "big") != (std::endian::native == std::endian::big);
    } else if (VoxelBytes(type) > 1) {
        header.Refuse("does not say its byte order (an \"endian\" field)");
    }
    return encoding;
}

NrrdData LocateData(const NrrdHeader& header, NrrdEncoding coding) {
    const KeyValueHeader& fields = header.fields;
    NrrdData data;
    if (const std::string* value = fields.Find({"byte skip", "byteskip"})) {
        const std::optional<std::int64_t> skip = ParseInteger(*value);
        if (!skip || *skip < -1 || (*skip == -1 && coding != NrrdEncoding::Raw)) {
            fields.Refuse("has an impossible byte skip \"" + *value + "\"");
        }
        data.byteSkip = *skip;
    }
    if (const std::string* value = fields.Find({"line skip", "lineskip"})) {
        if (ParseInteger(*value).value_or(-1) != 0) {
            fields.Refuse("skips lines before its data, which is not supported");
        }
    }
    if (const std::string* detached = fields.Find({"data file", "datafile"})) {
        data.file = fields.DetachedDataFile(*detached);
    } else {
        if (!header.dataStart) {
            fields.Refuse("has no data after its header");
        }
        data.file = fields.Path();
        data.offset = *header.dataStart;
    }
    return data;
}

// The stream of volume `index` of `volumes` volumes of `bytes` stored bytes each
// (`values` values).
std::unique_ptr<DataStream> OpenData(const NrrdData& data, NrrdEncoding coding, std::uint64_t bytes,
                                     std::uint64_t values, std::int64_t volumes,
                                     std::int64_t index) {
    const auto before = static_cast<std::uint64_t>(index);
    const auto skip = static_cast<std::uint64_t>(data.byteSkip);
    switch (coding) {
    case NrrdEncoding::Text: {
        std::unique_ptr<DataStream> stream = OpenTextDataStream(data.file, data.offset + skip);
        stream->Skip(before * values * sizeof(double));
        return stream;
    }
    case NrrdEncoding::Gzip: {
        std::unique_ptr<DataStream> stream =
            OpenDataStream(data.file, data.offset, DataCoding::Gzip, bytes);
        stream->Skip(skip + before * bytes);
        return stream;
    }
    case NrrdEncoding::Raw:
        break;
    }
    if (data.byteSkip == -1) {
        const std::uint64_t all = bytes * static_cast<std::uint64_t>(volumes);
        return OpenDataStream(data.file, TrailingDataOffset(data.file, all) + before * bytes,
                              DataCoding::Raw, bytes);
    }
    return OpenDataStream(data.file, data.offset + skip + before * bytes, DataCoding::Raw, bytes);
}

} // namespace

std::unique_ptr<CubeSource> OpenNrrdSource(const std::filesystem::path& path,
                                           const VolumeChoice& choice) {
    const NrrdHeader header = ReadNrrdHeader(path);
    const KeyValueHeader& fields = header.fields;
    const VoxelType type = fields.TypeOf(kTypes, Required(fields, "type"), true);
    const NrrdAxes axes = ReadAxes(fields);
    VolumeShape shape = NrrdShape(fields, type, axes);
    const NrrdEncoding coding = ReadEncoding(fields);
    const VoxelEncoding encoding = ReadByteOrder(fields, type, coding);
    const NrrdData data = LocateData(header, coding);
    const std::int64_t volumes = axes.count == 4 ? axes.extents[3] : 1;
    PickedVolume picked = PickVolume(path, volumes, choice);
    shape.note = std::move(picked.note);
    shape.choice = choice;
    const std::uint64_t bytes = VolumeDataBytes(path, shape, type);
    const std::uint64_t values = bytes / VoxelBytes(type);
    std::unique_ptr<DataStream> stream =
        OpenData(data, coding, bytes, values, volumes, picked.index);
    const auto after = static_cast<std::uint64_t>(volumes - 1 - picked.index) * bytes;
    return std::make_unique<RawVolumeSource>(path, std::move(shape), encoding, std::move(stream),
                                             coding == NrrdEncoding::Gzip ? after : 0);
}
