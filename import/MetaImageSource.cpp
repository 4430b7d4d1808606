// MetaImage: "Key = Value" lines, the last of them ElementDataFile, whose value LOCAL
// means that the data follow the header's last line. Our own reader, for the same
// reasons as NRRD's, in the same steps: read the header's fields; the axes and the
// voxel type; the volume's shape and orientation; the byte order and the compression;
// where the data are (after the header, or in a file of their own after a header
// size); then the stream of the chosen volume (the first unless asked).
//
// Orientation: TransformMatrix (also written Orientation or Rotation) holds the
// direction of each axis in turn, in LPS, the space of the programs that write these
// files; spacing from ElementSpacing.

#include "import/MetaImageSource.h"

#include "import/DataStream.h"
#include "import/HeaderText.h"
#include "import/KeyValueHeader.h"
#include "import/RawVolumeSource.h"
#include "renderer/VolumeLoadError.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

namespace {

constexpr std::size_t kMostHeaderBytes = 1 << 16;

const std::map<std::string, VoxelType> kTypes = {
    {"MET_CHAR", VoxelType::Int8},     {"MET_UCHAR", VoxelType::UInt8},
    {"MET_SHORT", VoxelType::Int16},   {"MET_USHORT", VoxelType::UInt16},
    {"MET_INT", VoxelType::Int32},     {"MET_UINT", VoxelType::UInt32},
    {"MET_FLOAT", VoxelType::Float32}, {"MET_DOUBLE", VoxelType::Float64},
};

struct MetaImageHeader {
    KeyValueHeader fields;
    std::size_t dataStart = 0; // after the ElementDataFile line
    bool complete = false;     // an ElementDataFile line was found
};

// Where the data of the first volume are.
struct MetaImageData {
    std::filesystem::path file;
    std::uint64_t offset = 0;
};

MetaImageHeader ParseHeader(const std::filesystem::path& path, const std::string& text) {
    MetaImageHeader header{KeyValueHeader(path), 0, false};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = TrimSpaces(
            std::string_view(text).substr(at, (end == std::string::npos ? text.size() : end) - at));
        at = end == std::string::npos ? text.size() : end + 1;
        std::string key;
        if (!header.fields.AddLine(line, "=", &key)) {
            if (line.empty()) {
                continue;
            }
            break;
        }
        if (key == "elementdatafile") {
            header.dataStart = at;
            header.complete =
                end != std::string::npos || *header.fields.Find({"elementdatafile"}) != "LOCAL";
            break;
        }
    }
    return header;
}

std::vector<double> Numbers(const KeyValueHeader& header, const std::string& key,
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
            header.Refuse(problem);
        }
        numbers.push_back(*number);
    }
    return numbers;
}

bool IsTrue(const std::string* value) {
    return value != nullptr && (ToLower(*value) == "true" || *value == "1");
}

// The size of each axis, one to four of them.
std::vector<double> ReadSizes(const KeyValueHeader& header) {
    const std::size_t axes = header.AxisCount(*header.Find({"ndims"}));
    std::vector<double> sizes =
        Numbers(header, "DimSize", header.Require("dimsize", "has no DimSize line"));
    header.CheckSizeCount(sizes.size(), axes);
    if (const std::string* channels = header.Find({"elementnumberofchannels"});
        channels != nullptr && ParseInteger(*channels).value_or(0) != 1) {
        header.Refuse("holds several values per voxel, which cannot be shown");
    }
    return sizes;
}

// TransformMatrix (or Orientation, or Rotation): the direction of each axis in turn,
// for volumes of three or more axes.
void ReadOrientation(const KeyValueHeader& header, std::size_t axes, VolumeShape& shape) {
    const std::string* transform = header.Find({"transformmatrix", "orientation", "rotation"});
    if (transform != nullptr && axes >= 3) {
        const std::vector<double> matrix = Numbers(header, "TransformMatrix", *transform);
        if (matrix.size() != axes * axes) {
            header.Refuse("has a TransformMatrix of " + std::to_string(matrix.size()) +
                          " numbers for " + std::to_string(axes) + " dimensions");
        }
        std::array<std::array<double, 3>, 3> columns{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            for (std::size_t row = 0; row < 3; ++row) {
                columns[row][axis] = matrix[axis * axes + row];
            }
        }
        std::array<double, 3> unitLengths{};
        shape.orientation = UnitAxes(header.Path(), columns, unitLengths);
    }
}

VolumeShape MetaImageShape(const KeyValueHeader& header, VoxelType type,
                           const std::vector<double>& sizes) {
    const std::size_t axes = sizes.size();
    VolumeShape shape;
    shape.format = "MetaImage";
    shape.dataType = VoxelTypeName(type);
    for (std::size_t axis = 0; axis < axes; ++axis) {
        const double size = sizes[axis];
        const std::string where = " along axis " + std::to_string(axis + 1);
        if (size == 0.0) {
            header.Refuse("holds no voxels: its DimSize is 0" + where);
        }
        if (!(size >= 1.0 && size <= 1e15) ||
            size != static_cast<double>(static_cast<std::int64_t>(size))) {
            header.Refuse("has an impossible DimSize " + ShortNumber(size) + where +
                          " (each must be a whole number from 1 on)");
        }
        if (axis < 3) {
            shape.extent[axis] = static_cast<std::int64_t>(size);
        }
    }
    for (std::size_t axis = axes; axis < 3; ++axis) {
        shape.extent[axis] = 1;
    }
    if (const std::string* line = header.Find({"elementspacing", "elementsize"})) {
        const std::vector<double> spacing = Numbers(header, "ElementSpacing", *line);
        for (std::size_t axis = 0; axis < std::min<std::size_t>(3, spacing.size()); ++axis) {
            if (spacing[axis] != 0.0) {
                shape.spacing[axis] = std::abs(spacing[axis]);
            }
        }
    }
    ReadOrientation(header, axes, shape);
    return shape;
}

VoxelEncoding ReadByteOrder(const KeyValueHeader& header, VoxelType type) {
    VoxelEncoding encoding;
    encoding.type = type;
    const std::string* msb = header.Find({"binarydatabyteordermsb", "elementbyteordermsb"});
    encoding.swapBytes = IsTrue(msb) != (std::endian::native == std::endian::big);
    return encoding;
}

// Where the data of the first volume are, `allBytes` the stored bytes of every volume.
MetaImageData LocateData(const MetaImageHeader& header, DataCoding coding, std::uint64_t allBytes) {
    const KeyValueHeader& fields = header.fields;
    const std::string& name = *fields.Find({"elementdatafile"});
    if (name == "LOCAL") {
        return {fields.Path(), header.dataStart};
    }
    if (name.find('%') != std::string::npos) {
        fields.Refuse("spreads its data over several files, which is not supported");
    }
    MetaImageData data{fields.DetachedDataFile(name), 0};
    if (const std::string* skip = fields.Find({"headersize"})) {
        const std::optional<std::int64_t> bytes = ParseInteger(*skip);
        if (!bytes || *bytes < -1 || (*bytes == -1 && coding != DataCoding::Raw)) {
            fields.Refuse("has an impossible HeaderSize \"" + *skip + "\"");
        }
        // -1: the data are the file's last bytes, all the volumes of them.
        data.offset = *bytes == -1 ? TrailingDataOffset(data.file, allBytes)
                                   : static_cast<std::uint64_t>(*bytes);
    }
    return data;
}

} // namespace

bool LooksLikeMetaImage(const std::string& start) {
    const MetaImageHeader header = ParseHeader({}, start);
    return header.fields.Has("ndims") && header.fields.Has("elementdatafile");
}

std::unique_ptr<CubeSource> OpenMetaImageSource(const std::filesystem::path& path,
                                                const VolumeChoice& choice) {
    const MetaImageHeader header =
        ParseHeader(path, ReadFileStart(path, kMostHeaderBytes, DataCoding::Raw));
    const KeyValueHeader& fields = header.fields;
    if (!header.complete || !fields.Has("ndims")) {
        fields.Refuse("is not a MetaImage file (no NDims and ElementDataFile lines)");
    }
    const std::vector<double> sizes = ReadSizes(fields);
    const VoxelType type =
        fields.TypeOf(kTypes, fields.Require("elementtype", "has no ElementType line"), false);
    VolumeShape shape = MetaImageShape(fields, type, sizes);
    const std::int64_t volumes = sizes.size() == 4 ? static_cast<std::int64_t>(sizes[3]) : 1;
    PickedVolume picked = PickVolume(path, volumes, choice);
    shape.note = std::move(picked.note);
    shape.choice = choice;
    const VoxelEncoding encoding = ReadByteOrder(fields, type);
    const DataCoding coding =
        IsTrue(fields.Find({"compresseddata"})) ? DataCoding::Gzip : DataCoding::Raw;
    const std::uint64_t bytes = VolumeDataBytes(path, shape, type);
    std::uint64_t allBytes = 0;
    if (__builtin_mul_overflow(bytes, static_cast<std::uint64_t>(volumes), &allBytes)) {
        fields.Refuse("announces an impossibly large volume");
    }
    const MetaImageData data = LocateData(header, coding, allBytes);
    const auto before = static_cast<std::uint64_t>(picked.index) * bytes;
    const std::uint64_t after = allBytes - before - bytes;
    if (coding == DataCoding::Gzip) {
        std::unique_ptr<DataStream> stream =
            OpenDataStream(data.file, data.offset, DataCoding::Gzip, bytes);
        stream->Skip(before);
        return std::make_unique<RawVolumeSource>(path, std::move(shape), encoding,
                                                 std::move(stream), after);
    }
    return std::make_unique<RawVolumeSource>(
        path, std::move(shape), encoding,
        OpenDataStream(data.file, data.offset + before, DataCoding::Raw, bytes));
}
