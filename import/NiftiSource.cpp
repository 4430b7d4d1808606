// NIfTI: nifticlib turns the raw header (either byte order, version 1 or 2) into its
// image description; the voxels are then streamed by our own reader, so that the
// first volume never needs a copy of its own and a .nii.gz is inflated as it is read.
// The file asked for is the one read: the library's search among sibling names is not
// used. The steps: find the header (a pair's .hdr), check and read it, find the data
// (a pair's .img), describe the shape and the stored values, then open the stream.
//
// Orientation: the sform when its code is above 0, else the qform when its code is above
// 0, else none. NIfTI's world is RAS; the renderer's is LPS, so the first two rows of the
// direction cosines change sign.

#include "import/NiftiSource.h"

#include "import/DataStream.h"
#include "import/RawVolumeSource.h"
#include "import/VoxelType.h"
#include "renderer/VolumeLoadError.h"

#include <nifti2_io.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

namespace {

struct NiftiImageDeleter {
    void operator()(nifti_image* image) const noexcept { nifti_image_free(image); }
};
using NiftiImage = std::unique_ptr<nifti_image, NiftiImageDeleter>;

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The .hdr or .img partner of `path` with the same compression suffix; empty when the
// name ends in neither.
std::filesystem::path Partner(const std::filesystem::path& path, const char* from, const char* to) {
    std::string name = path.filename().string();
    for (const char* gz : {".gz", ""}) {
        const std::string suffix = std::string(from) + gz;
        if (EndsWith(name, suffix)) {
            name.replace(name.size() - suffix.size(), suffix.size(), std::string(to) + gz);
            return path.parent_path() / name;
        }
    }
    return {};
}

std::optional<VoxelType> VoxelTypeOf(int datatype) {
    switch (datatype) {
    case DT_INT8:
        return VoxelType::Int8;
    case DT_UINT8:
        return VoxelType::UInt8;
    case DT_INT16:
        return VoxelType::Int16;
    case DT_UINT16:
        return VoxelType::UInt16;
    case DT_INT32:
        return VoxelType::Int32;
    case DT_UINT32:
        return VoxelType::UInt32;
    case DT_FLOAT32:
        return VoxelType::Float32;
    case DT_FLOAT64:
        return VoxelType::Float64;
    default:
        return std::nullopt;
    }
}

// The header's first bytes: 348 for NIfTI-1 and ANALYZE, 540 for NIfTI-2, in either
// byte order.
int HeaderVersion(const std::string& start) {
    if (start.size() < 4) {
        return 0;
    }
    std::int32_t size = 0;
    std::memcpy(&size, start.data(), 4);
    const auto swapped =
        static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(size)));
    for (const std::int32_t value : {size, swapped}) {
        if (value == 348 && start.size() >= sizeof(nifti_1_header)) {
            return 1;
        }
        if (value == 540 && start.size() >= sizeof(nifti_2_header)) {
            return 2;
        }
    }
    return 0;
}

template <typename T> T HeaderValue(const std::string& start, std::size_t at, bool swap) {
    T value{};
    std::memcpy(&value, start.data() + at, sizeof value);
    if (swap) {
        auto* bytes = reinterpret_cast<unsigned char*>(&value);
        std::reverse(bytes, bytes + sizeof value);
    }
    return value;
}

// The scaling as stored, which nifticlib turns into 0 ("none") when it is not finite.
// A slope of 0 means none; so does NaN where the intercept is NaN or 0 too, as nibabel
// has long written it. Refused: an infinite slope or intercept, and a NaN slope with a
// real intercept, which would silently lose that offset.
void CheckScaling(const std::filesystem::path& path, const std::string& start, int version,
                  bool swap) {
    const double slope =
        version == 1 ? HeaderValue<float>(start, offsetof(nifti_1_header, scl_slope), swap)
                     : HeaderValue<double>(start, offsetof(nifti_2_header, scl_slope), swap);
    const double intercept =
        version == 1 ? HeaderValue<float>(start, offsetof(nifti_1_header, scl_inter), swap)
                     : HeaderValue<double>(start, offsetof(nifti_2_header, scl_inter), swap);
    const bool none =
        slope == 0.0 || (std::isnan(slope) && (std::isnan(intercept) || intercept == 0.0));
    if (std::isinf(slope) || (std::isnan(slope) && !none)) {
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " has a scl_slope that is not a finite " + "number (" +
                                        (std::isnan(slope) ? "NaN" : "infinite") + ")");
    }
    if (!none && !std::isfinite(intercept)) {
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " has a scl_inter that is not a finite number");
    }
}

// The checks nifticlib would make itself, made first: it reports those failures on
// stderr at any debug level, and our message says it all. Decides the byte order as
// nifticlib does, by dim[0] (a header without dimensions is refused).
void CheckRawHeader(const std::filesystem::path& path, const std::string& start, int version) {
    // nifticlib takes the version from a magic of the form "n+V" or "niV" and cannot
    // handle one that disagrees with the header's size.
    const std::size_t magicAt = version == 1 ? 344 : 4;
    const char* magic = start.data() + magicAt;
    const bool niftiMagic = magic[0] == 'n' && (magic[1] == 'i' || magic[1] == '+') &&
                            magic[2] >= '1' && magic[2] <= '9' && magic[3] == '\0';
    if ((niftiMagic && magic[2] - '0' != version) || (version == 2 && !niftiMagic)) {
        throw VolumeLoadError(path, QuotedFileName(path) + " is not a NIfTI file");
    }
    const std::size_t dimAt = version == 1 ? 40 : 16;
    const std::size_t typeAt = version == 1 ? 70 : 12;
    const auto dims = [&](bool swap) {
        return version == 1 ? std::int64_t{HeaderValue<std::int16_t>(start, dimAt, swap)}
                            : HeaderValue<std::int64_t>(start, dimAt, swap);
    };
    bool swap = false;
    if (dims(false) != 0) {
        swap = !(dims(false) >= 1 && dims(false) <= 7);
        if (swap && !(dims(true) >= 1 && dims(true) <= 7)) {
            throw VolumeLoadError(path, QuotedFileName(path) + " has an impossible number of " +
                                            "dimensions " + std::to_string(dims(false)));
        }
    } else {
        throw VolumeLoadError(path, QuotedFileName(path) + " has no dimensions");
    }
    const std::int64_t used = dims(swap);
    for (std::size_t axis = 1; axis <= static_cast<std::size_t>(used); ++axis) {
        const std::size_t at = dimAt + axis * (version == 1 ? 2 : 8);
        const std::int64_t extent = version == 1
                                        ? std::int64_t{HeaderValue<std::int16_t>(start, at, swap)}
                                        : HeaderValue<std::int64_t>(start, at, swap);
        if (extent < 1) {
            throw VolumeLoadError(path, QuotedFileName(path) + " has an impossible extent " +
                                            std::to_string(extent) + " along axis " +
                                            std::to_string(axis));
        }
    }
    CheckScaling(path, start, version, swap);
    const int datatype = HeaderValue<std::int16_t>(start, typeAt, swap);
    if (!VoxelTypeOf(datatype)) {
        throw VolumeLoadError(path,
                              QuotedFileName(path) + " holds voxels of type " +
                                  nifti_datatype_string(datatype) +
                                  ", which cannot be shown (only scalar integers and floats)");
    }
}

NiftiImage ReadHeader(const std::filesystem::path& headerFile, const std::string& start,
                      int version) {
    CheckRawHeader(headerFile, start, version);
    // nifticlib reports on stderr at its default level; our own message says it all.
    nifti_set_debug_level(0);
    nifti_image* image = nullptr;
    if (version == 1) {
        nifti_1_header header{};
        std::memcpy(&header, start.data(), sizeof header);
        image = nifti_convert_n1hdr2nim(header, nullptr);
    } else {
        nifti_2_header header{};
        std::memcpy(&header, start.data(), sizeof header);
        image = nifti_convert_n2hdr2nim(header, nullptr);
    }
    if (image == nullptr) {
        throw VolumeLoadError(headerFile, QuotedFileName(headerFile) +
                                              " has a NIfTI header that cannot be read");
    }
    return NiftiImage(image);
}

std::array<std::array<double, 3>, 3> DirectionsLps(const nifti_dmat44& matrix) {
    std::array<std::array<double, 3>, 3> axes{};
    for (int row = 0; row < 3; ++row) {
        const double sign = row < 2 ? -1.0 : 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            axes[row][axis] = sign * matrix.m[row][axis];
        }
    }
    return axes;
}

// The header file of `path`: itself, or the .hdr of a pair named by its .img.
std::filesystem::path HeaderFileOf(const std::filesystem::path& path) {
    std::filesystem::path hdr = Partner(path, ".img", ".hdr");
    if (hdr.empty()) {
        return path;
    }
    if (!std::filesystem::exists(hdr)) {
        throw VolumeLoadError(path, QuotedFileName(path) +
                                        " has no header: " + QuotedFileName(hdr) + " is missing");
    }
    return hdr;
}

struct NiftiHeader {
    NiftiImage image;
    int version = 0;
};

NiftiHeader ReadNiftiHeader(const std::filesystem::path& path,
                            const std::filesystem::path& headerFile) {
    const DataCoding coding = StartsWithGzipMagic(headerFile) ? DataCoding::Gzip : DataCoding::Raw;
    const std::string start = ReadFileStart(headerFile, sizeof(nifti_2_header), coding);
    const int version = HeaderVersion(start);
    if (version == 0) {
        throw VolumeLoadError(path, QuotedFileName(headerFile) + " is not a NIfTI file");
    }
    return {ReadHeader(headerFile, start, version), version};
}

bool IsSingleFile(const nifti_image& image) {
    return image.nifti_type == NIFTI_FTYPE_NIFTI1_1 || image.nifti_type == NIFTI_FTYPE_NIFTI2_1;
}

// The file that holds the voxels: the header's own, or the .img of a pair.
std::filesystem::path DataFileOf(const std::filesystem::path& path,
                                 const std::filesystem::path& headerFile,
                                 const nifti_image& image) {
    if (IsSingleFile(image)) {
        return headerFile;
    }
    const std::string quoted = QuotedFileName(path);
    std::filesystem::path dataFile = Partner(headerFile, ".hdr", ".img");
    if (dataFile.empty()) {
        throw VolumeLoadError(path, quoted + " is a NIfTI header without its data (a " +
                                        "header of a pair must be named .hdr)");
    }
    if (!std::filesystem::exists(dataFile)) {
        throw VolumeLoadError(path,
                              quoted + " has no data: " + QuotedFileName(dataFile) + " is missing");
    }
    return dataFile;
}

VoxelType CheckedVoxelType(const std::filesystem::path& path, const nifti_image& image) {
    const std::optional<VoxelType> type = VoxelTypeOf(image.datatype);
    if (!type) {
        throw VolumeLoadError(path,
                              QuotedFileName(path) + " holds voxels of type " +
                                  nifti_datatype_string(image.datatype) +
                                  ", which cannot be shown (only scalar integers and floats)");
    }
    return *type;
}

// The sform, else the qform, as `shape`'s orientation; the sform's own axis lengths are
// its voxel size. Without either the volume has no orientation.
void ReadOrientation(const std::filesystem::path& path, const nifti_image& image,
                     VolumeShape& shape) {
    if (image.sform_code <= 0 && image.qform_code <= 0) {
        return;
    }
    std::array<double, 3> lengths{};
    shape.orientation = UnitAxes(
        path, DirectionsLps(image.sform_code > 0 ? image.sto_xyz : image.qto_xyz), lengths);
    if (image.sform_code > 0) {
        shape.spacing = lengths;
    }
}

// Extents, spacing and orientation; the axes after the third count volumes, of which
// the first is shown.
VolumeShape NiftiShape(const std::filesystem::path& path, const NiftiHeader& header,
                       VoxelType type) {
    const nifti_image& image = *header.image;
    const std::string quoted = QuotedFileName(path);
    VolumeShape shape;
    shape.format = header.version == 1
                       ? (image.nifti_type == NIFTI_FTYPE_ANALYZE ? "ANALYZE 7.5" : "NIfTI-1")
                       : "NIfTI-2";
    shape.dataType = VoxelTypeName(type);
    const std::int64_t ndim = image.dim[0];
    std::int64_t volumes = 1;
    for (int axis = 0; axis < 7; ++axis) {
        const std::int64_t extent = axis < ndim ? image.dim[axis + 1] : 1;
        if (extent < 1) {
            throw VolumeLoadError(path, quoted + " has an impossible extent " +
                                            std::to_string(extent) + " along axis " +
                                            std::to_string(axis + 1));
        }
        if (axis < 3) {
            shape.extent[static_cast<std::size_t>(axis)] = extent;
        } else if (__builtin_mul_overflow(volumes, extent, &volumes)) {
            throw VolumeLoadError(path, quoted + " announces an impossibly large volume");
        }
    }
    if (volumes > 1) {
        shape.note = "the first of " + FormatCount(volumes) + " volumes";
    }
    for (int axis = 0; axis < 3; ++axis) {
        const double step = std::fabs(image.pixdim[axis + 1]);
        shape.spacing[static_cast<std::size_t>(axis)] =
            std::isfinite(step) && step > 0.0 ? step : 1.0;
    }
    ReadOrientation(path, image, shape);
    return shape;
}

// The stored values' type, byte order and scaling; the scaling is also shown.
VoxelEncoding NiftiEncoding(const nifti_image& image, VoxelType type, VolumeShape& shape) {
    VoxelEncoding encoding;
    encoding.type = type;
    encoding.swapBytes = image.byteorder != nifti_short_order();
    if (image.scl_slope != 0.0 && std::isfinite(image.scl_slope)) {
        encoding.slope = image.scl_slope;
        encoding.intercept = std::isfinite(image.scl_inter) ? image.scl_inter : 0.0;
    }
    shape.rescaleSlope = encoding.slope;
    shape.rescaleIntercept = encoding.intercept;
    return encoding;
}

// The voxels of `dataFile`, which start `offset` bytes into its (decoded) contents.
std::unique_ptr<DataStream> OpenNiftiData(const std::filesystem::path& dataFile,
                                          std::int64_t offset, std::uint64_t bytes) {
    if (StartsWithGzipMagic(dataFile)) {
        std::unique_ptr<DataStream> stream = OpenDataStream(dataFile, 0, DataCoding::Gzip, bytes);
        stream->Skip(static_cast<std::uint64_t>(offset));
        return stream;
    }
    return OpenDataStream(dataFile, static_cast<std::uint64_t>(offset), DataCoding::Raw, bytes);
}

} // namespace

std::unique_ptr<CubeSource> OpenNiftiSource(const std::filesystem::path& path) {
    const std::filesystem::path headerFile = HeaderFileOf(path);
    const NiftiHeader header = ReadNiftiHeader(path, headerFile);
    const nifti_image& image = *header.image;
    const std::filesystem::path dataFile = DataFileOf(path, headerFile, image);
    const VoxelType type = CheckedVoxelType(path, image);
    VolumeShape shape = NiftiShape(path, header, type);
    const VoxelEncoding encoding = NiftiEncoding(image, type, shape);
    const std::int64_t offset = IsSingleFile(image) ? image.iname_offset : 0;
    if (offset < 0) {
        throw VolumeLoadError(path, QuotedFileName(path) + " has an impossible data offset " +
                                        std::to_string(offset));
    }
    const std::uint64_t bytes = VolumeDataBytes(path, shape, type);
    return std::make_unique<RawVolumeSource>(path, std::move(shape), encoding,
                                             OpenNiftiData(dataFile, offset, bytes));
}
