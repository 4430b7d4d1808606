// NRRD: a text header of "field: value" lines, ended by an empty line (or by the end of
// a detached header), then the data. Our own reader: the header is a dozen lines, and
// the voxels go through the same streaming path as the other raw formats.
//
// Orientation: the space directions (one vector per axis, their lengths the spacing) in
// the header's space, turned into LPS; without them "spacings" gives the spacing and the
// volume has no orientation.

#include "import/NrrdSource.h"

#include "import/DataStream.h"
#include "import/HeaderText.h"
#include "import/RawVolumeSource.h"
#include "renderer/VolumeLoadError.h"

#include <bit>
#include <map>

namespace {

constexpr std::size_t kMostHeaderBytes = 1 << 16;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& problem) {
    throw VolumeLoadError(path, QuotedFileName(path) + " " + problem);
}

VoxelType TypeOf(const std::filesystem::path& path, const std::string& name) {
    static const std::map<std::string, VoxelType> kTypes = {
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
    const auto found = kTypes.find(ToLower(name));
    if (found == kTypes.end()) {
        Refuse(path, "holds voxels of type \"" + name +
                         "\", which cannot be shown (only scalar integers up to 32 bits and "
                         "floats)");
    }
    return found->second;
}

// "(1,0,0) none (0,0.5,0)": one vector or "none" per axis.
std::vector<std::optional<std::array<double, 3>>> ParseDirections(const std::filesystem::path& path,
                                                                  const std::string& text) {
    std::string packed;
    int depth = 0;
    for (const char c : text) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (!(depth > 0 && (c == ' ' || c == '\t'))) {
            packed += c;
        }
    }
    std::vector<std::optional<std::array<double, 3>>> directions;
    for (const std::string& word : SplitWords(packed)) {
        if (ToLower(word) == "none") {
            directions.emplace_back();
            continue;
        }
        if (word.size() < 2 || word.front() != '(' || word.back() != ')') {
            Refuse(path, "has a malformed space direction \"" + word + "\"");
        }
        std::array<double, 3> vector{};
        std::string_view inner(word);
        inner = inner.substr(1, inner.size() - 2);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto comma = inner.find(',');
            const std::optional<double> value = ParseDouble(inner.substr(0, comma));
            if (!value || (i < 2) == (comma == std::string_view::npos)) {
                Refuse(path, "has a malformed space direction \"" + word + "\"");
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

} // namespace

std::unique_ptr<CubeSource> OpenNrrdSource(const std::filesystem::path& path) {
    const std::string text = ReadFileStart(path, kMostHeaderBytes, DataCoding::Raw);
    if (text.rfind("NRRD000", 0) != 0) {
        Refuse(path, "is not a NRRD file (it does not start with \"NRRD000\")");
    }
    std::map<std::string, std::string> fields;
    std::optional<std::size_t> dataStart;
    // Line by line after the magic line; an empty line ends the header.
    for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
        const std::size_t begin = at + 1;
        at = text.find('\n', begin);
        const std::string_view line = std::string_view(text).substr(
            begin, (at == std::string::npos ? text.size() : at) - begin);
        if (TrimSpaces(line).empty()) {
            if (at != std::string::npos) {
                dataStart = at + 1;
            }
            break;
        }
        if (line.front() == '#' || line.find(":=") != std::string_view::npos) {
            continue;
        }
        const auto colon = line.find(": ");
        if (colon == std::string_view::npos) {
            Refuse(path, "has a malformed header line \"" + std::string(TrimSpaces(line)) + "\"");
        }
        fields[ToLower(TrimSpaces(line.substr(0, colon)))] =
            std::string(TrimSpaces(line.substr(colon + 2)));
    }
    const auto field = [&](const char* name) -> const std::string* {
        const auto found = fields.find(name);
        return found == fields.end() ? nullptr : &found->second;
    };
    const auto required = [&](const char* name) -> const std::string& {
        const std::string* value = field(name);
        if (value == nullptr) {
            Refuse(path, std::string("has no \"") + name + "\" field");
        }
        return *value;
    };

    const VoxelType type = TypeOf(path, required("type"));
    const std::optional<std::int64_t> dimension = ParseInteger(required("dimension"));
    if (!dimension || *dimension < 1 || *dimension > 4) {
        Refuse(path, "has " + required("dimension") + " dimensions (1 to 4 can be read)");
    }
    const auto axes = static_cast<std::size_t>(*dimension);
    const std::vector<std::string> sizes = SplitWords(required("sizes"));
    if (sizes.size() != axes) {
        Refuse(path, "has " + std::to_string(sizes.size()) + " sizes for " + std::to_string(axes) +
                         " dimensions");
    }
    std::vector<std::int64_t> extents;
    for (const std::string& size : sizes) {
        const std::optional<std::int64_t> extent = ParseInteger(size);
        if (!extent || *extent < 1) {
            Refuse(path, "has an impossible size \"" + size + "\"");
        }
        extents.push_back(*extent);
    }
    std::vector<std::optional<std::array<double, 3>>> directions;
    if (const std::string* value = field("space directions")) {
        directions = ParseDirections(path, *value);
        if (directions.size() != axes) {
            Refuse(path, "has " + std::to_string(directions.size()) + " space directions for " +
                             std::to_string(axes) + " dimensions");
        }
    }
    std::vector<std::string> kinds;
    if (const std::string* value = field("kinds")) {
        kinds = SplitWords(*value);
    }
    // A 4-D volume must have its extra axis slowest: a time series or a list of volumes.
    if (axes == 4) {
        const bool firstIsRange =
            (!directions.empty() && !directions[0]) ||
            (kinds.size() == 4 && ToLower(kinds[0]) != "domain" && ToLower(kinds[0]) != "space");
        if (firstIsRange) {
            Refuse(path, "holds several values per voxel, which cannot be shown");
        }
    }

    VolumeShape shape;
    shape.format = "NRRD";
    shape.dataType = VoxelTypeName(type);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        shape.extent[axis] = axis < axes ? extents[axis] : 1;
    }
    if (axes == 4 && extents[3] > 1) {
        shape.note = "the first of " + FormatCount(extents[3]) + " volumes";
    }
    if (directions.size() >= 3 && directions[0] && directions[1] && directions[2]) {
        std::array<std::array<double, 3>, 3> columns{};
        const std::optional<std::array<double, 3>> signs =
            field("space") ? ToLps(*field("space")) : std::nullopt;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            for (std::size_t row = 0; row < 3; ++row) {
                columns[row][axis] = (*directions[axis])[row] * (signs ? (*signs)[row] : 1.0);
            }
        }
        const auto unit = UnitAxes(path, columns, shape.spacing);
        if (signs) {
            shape.orientation = unit;
        }
    } else if (const std::string* value = field("spacings")) {
        const std::vector<std::string> words = SplitWords(*value);
        for (std::size_t axis = 0; axis < std::min<std::size_t>(3, words.size()); ++axis) {
            const std::optional<double> step = ParseDouble(words[axis]);
            if (step && *step != 0.0) {
                shape.spacing[axis] = std::abs(*step);
            }
        }
    }

    VoxelEncoding encoding;
    encoding.type = type;
    if (const std::string* endian = field("endian")) {
        const std::string name = ToLower(*endian);
        if (name != "little" && name != "big") {
            Refuse(path, "has an unknown byte order \"" + *endian + "\"");
        }
        encoding.swapBytes = (name == "big") != (std::endian::native == std::endian::big);
    } else if (VoxelBytes(type) > 1) {
        Refuse(path, "does not say its byte order (an \"endian\" field)");
    }
    const std::string encodingName = ToLower(required("encoding"));
    DataCoding coding = DataCoding::Raw;
    if (encodingName == "gzip" || encodingName == "gz") {
        coding = DataCoding::Gzip;
    } else if (encodingName != "raw") {
        Refuse(path, "has data in the \"" + required("encoding") +
                         "\" encoding (raw and gzip can be read)");
    }

    std::int64_t byteSkip = 0;
    if (const std::string* value = field("byte skip") ? field("byte skip") : field("byteskip")) {
        const std::optional<std::int64_t> skip = ParseInteger(*value);
        if (!skip || *skip < -1 || (*skip == -1 && coding != DataCoding::Raw)) {
            Refuse(path, "has an impossible byte skip \"" + *value + "\"");
        }
        byteSkip = *skip;
    }
    if (const std::string* value = field("line skip") ? field("line skip") : field("lineskip")) {
        if (ParseInteger(*value).value_or(-1) != 0) {
            Refuse(path, "skips lines before its data, which is not supported");
        }
    }

    std::filesystem::path dataFile = path;
    std::uint64_t offset = 0;
    const std::string* detached = field("data file") ? field("data file") : field("datafile");
    if (detached != nullptr) {
        if (SplitWords(*detached).size() != 1 || *detached == "LIST") {
            Refuse(path, "spreads its data over several files, which is not supported");
        }
        dataFile = std::filesystem::path(*detached);
        if (dataFile.is_relative()) {
            dataFile = path.parent_path() / dataFile;
        }
    } else {
        if (!dataStart) {
            Refuse(path, "has no data after its header");
        }
        offset = *dataStart;
    }

    const std::uint64_t bytes = VolumeDataBytes(path, shape, type);
    std::unique_ptr<DataStream> stream;
    if (coding == DataCoding::Raw) {
        if (byteSkip == -1) {
            std::error_code error;
            std::uint64_t size = std::filesystem::file_size(dataFile, error);
            if (error) {
                size = 0; // the stream below says what is wrong with the file
            }
            const std::uint64_t all =
                bytes * static_cast<std::uint64_t>(axes == 4 ? extents[3] : 1);
            offset = size >= all ? size - all : 0;
            stream = OpenDataStream(dataFile, offset, coding, all);
        } else {
            stream = OpenDataStream(dataFile, offset + static_cast<std::uint64_t>(byteSkip), coding,
                                    bytes);
        }
    } else {
        stream = OpenDataStream(dataFile, offset, coding, bytes);
        stream->Skip(static_cast<std::uint64_t>(byteSkip));
    }
    return std::make_unique<RawVolumeSource>(path, std::move(shape), encoding, std::move(stream));
}
