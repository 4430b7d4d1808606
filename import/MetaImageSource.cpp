// MetaImage: "Key = Value" lines, the last of them ElementDataFile, whose value LOCAL
// means that the data follow the header's last line. Our own reader, for the same
// reasons as NRRD's.
//
// Orientation: TransformMatrix (also written Orientation or Rotation) holds the
// direction of each axis in turn, in LPS, the space of the programs that write these
// files; spacing from ElementSpacing.

#include "import/MetaImageSource.h"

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

struct Header {
    std::map<std::string, std::string> fields; // keys in lower case
    std::size_t dataStart = 0;                 // after the ElementDataFile line
    bool complete = false;                     // an ElementDataFile line was found
};

Header ParseHeader(const std::string& text) {
    Header header;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = TrimSpaces(
            std::string_view(text).substr(at, (end == std::string::npos ? text.size() : end) - at));
        at = end == std::string::npos ? text.size() : end + 1;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            if (line.empty()) {
                continue;
            }
            break;
        }
        const std::string key = ToLower(TrimSpaces(line.substr(0, equals)));
        header.fields[key] = std::string(TrimSpaces(line.substr(equals + 1)));
        if (key == "elementdatafile") {
            header.dataStart = at;
            header.complete = end != std::string::npos || header.fields[key] != "LOCAL";
            break;
        }
    }
    return header;
}

VoxelType TypeOf(const std::filesystem::path& path, const std::string& name) {
    static const std::map<std::string, VoxelType> kTypes = {
        {"MET_CHAR", VoxelType::Int8},     {"MET_UCHAR", VoxelType::UInt8},
        {"MET_SHORT", VoxelType::Int16},   {"MET_USHORT", VoxelType::UInt16},
        {"MET_INT", VoxelType::Int32},     {"MET_UINT", VoxelType::UInt32},
        {"MET_FLOAT", VoxelType::Float32}, {"MET_DOUBLE", VoxelType::Float64},
    };
    const auto found = kTypes.find(name);
    if (found == kTypes.end()) {
        Refuse(path, "holds voxels of type \"" + name +
                         "\", which cannot be shown (only scalar integers up to 32 bits and "
                         "floats)");
    }
    return found->second;
}

std::vector<double> Numbers(const std::filesystem::path& path, const std::string& key,
                            const std::string& value) {
    std::vector<double> numbers;
    for (const std::string& word : SplitWords(value)) {
        const std::optional<double> number = ParseDouble(word);
        if (!number) {
            std::string problem = "has a malformed ";
            problem += key;
            problem += " \"";
            problem += value;
            problem += "\"";
            Refuse(path, problem);
        }
        numbers.push_back(*number);
    }
    return numbers;
}

bool IsTrue(const std::string* value) {
    return value != nullptr && (ToLower(*value) == "true" || *value == "1");
}

} // namespace

bool LooksLikeMetaImage(const std::string& start) {
    const Header header = ParseHeader(start);
    return header.fields.count("ndims") != 0 && header.fields.count("elementdatafile") != 0;
}

std::unique_ptr<CubeSource> OpenMetaImageSource(const std::filesystem::path& path) {
    const Header header = ParseHeader(ReadFileStart(path, kMostHeaderBytes, DataCoding::Raw));
    const auto field = [&](const char* name) -> const std::string* {
        const auto found = header.fields.find(name);
        return found == header.fields.end() ? nullptr : &found->second;
    };
    if (!header.complete || field("ndims") == nullptr) {
        Refuse(path, "is not a MetaImage file (no NDims and ElementDataFile lines)");
    }
    const auto required = [&](const char* name, const char* shown) -> const std::string& {
        const std::string* value = field(name);
        if (value == nullptr) {
            Refuse(path, std::string("has no ") + shown + " line");
        }
        return *value;
    };

    const std::optional<std::int64_t> dims = ParseInteger(*field("ndims"));
    if (!dims || *dims < 1 || *dims > 4) {
        Refuse(path, "has " + *field("ndims") + " dimensions (1 to 4 can be read)");
    }
    const auto axes = static_cast<std::size_t>(*dims);
    const std::vector<double> sizes = Numbers(path, "DimSize", required("dimsize", "DimSize"));
    if (sizes.size() != axes) {
        Refuse(path, "has " + std::to_string(sizes.size()) + " sizes for " + std::to_string(axes) +
                         " dimensions");
    }
    if (const std::string* channels = field("elementnumberofchannels");
        channels != nullptr && ParseInteger(*channels).value_or(0) != 1) {
        Refuse(path, "holds several values per voxel, which cannot be shown");
    }
    const VoxelType type = TypeOf(path, required("elementtype", "ElementType"));

    VolumeShape shape;
    shape.format = "MetaImage";
    shape.dataType = VoxelTypeName(type);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double size = axis < axes ? sizes[axis] : 1.0;
        if (!(size >= 1.0 && size <= 1e15) ||
            size != static_cast<double>(static_cast<std::int64_t>(size))) {
            Refuse(path, "has an impossible size " + std::to_string(size));
        }
        shape.extent[axis] = static_cast<std::int64_t>(size);
    }
    if (axes == 4 && sizes[3] > 1.0) {
        shape.note =
            "the first of " + FormatCount(static_cast<std::int64_t>(sizes[3])) + " volumes";
    }
    const std::string* spacingLine =
        field("elementspacing") ? field("elementspacing") : field("elementsize");
    if (spacingLine != nullptr) {
        const std::vector<double> spacing = Numbers(path, "ElementSpacing", *spacingLine);
        for (std::size_t axis = 0; axis < std::min<std::size_t>(3, spacing.size()); ++axis) {
            if (spacing[axis] != 0.0) {
                shape.spacing[axis] = std::abs(spacing[axis]);
            }
        }
    }
    for (const char* key : {"transformmatrix", "orientation", "rotation"}) {
        if (const std::string* value = field(key); value != nullptr && axes >= 3) {
            const std::vector<double> matrix = Numbers(path, "TransformMatrix", *value);
            if (matrix.size() != axes * axes) {
                Refuse(path, "has a TransformMatrix of " + std::to_string(matrix.size()) +
                                 " numbers for " + std::to_string(axes) + " dimensions");
            }
            std::array<std::array<double, 3>, 3> columns{};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                for (std::size_t row = 0; row < 3; ++row) {
                    columns[row][axis] = matrix[axis * axes + row];
                }
            }
            std::array<double, 3> unitLengths{};
            shape.orientation = UnitAxes(path, columns, unitLengths);
            break;
        }
    }

    VoxelEncoding encoding;
    encoding.type = type;
    const std::string* msb = field("binarydatabyteordermsb") ? field("binarydatabyteordermsb")
                                                             : field("elementbyteordermsb");
    encoding.swapBytes = IsTrue(msb) != (std::endian::native == std::endian::big);
    const DataCoding coding = IsTrue(field("compresseddata")) ? DataCoding::Gzip : DataCoding::Raw;

    const std::string& dataName = *field("elementdatafile");
    std::filesystem::path dataFile = path;
    std::uint64_t offset = header.dataStart;
    if (dataName != "LOCAL") {
        if (dataName == "LIST" || dataName.find('%') != std::string::npos ||
            SplitWords(dataName).size() != 1) {
            Refuse(path, "spreads its data over several files, which is not supported");
        }
        dataFile = std::filesystem::path(dataName);
        if (dataFile.is_relative()) {
            dataFile = path.parent_path() / dataFile;
        }
        offset = 0;
        if (const std::string* skip = field("headersize")) {
            const std::optional<std::int64_t> bytes = ParseInteger(*skip);
            if (!bytes || *bytes < -1 || (*bytes == -1 && coding != DataCoding::Raw)) {
                Refuse(path, "has an impossible HeaderSize \"" + *skip + "\"");
            }
            if (*bytes == -1) {
                std::error_code error;
                const std::uint64_t size = std::filesystem::file_size(dataFile, error);
                const std::uint64_t all = VolumeDataBytes(path, shape, type);
                offset = !error && size >= all ? size - all : 0;
            } else {
                offset = static_cast<std::uint64_t>(*bytes);
            }
        }
    }
    const std::uint64_t bytes = VolumeDataBytes(path, shape, type);
    return std::make_unique<RawVolumeSource>(path, std::move(shape), encoding,
                                             OpenDataStream(dataFile, offset, coding, bytes));
}
