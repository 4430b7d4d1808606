/*
 * Builds binary test volumes from a voxel function and moves them to and from disk, with a table
 * of broken volumes beside the messages expected for them. Numbers go out through one
 * little-endian int16 writer, so the .dat header, the .dat voxels and the MetaImage voxels share a
 * byte layout. Bytes are assembled in memory first and written in one call. A read or write that
 * fails throws, so a test stops there instead of going on with missing data.
 */
#include "tests/support/VolumeFiles.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

// Appends the low byte, then the high byte, whatever the byte order of the host. A negative value
// goes out in two's complement: -3 becomes 0xFFFD and is stored as FD FF. Going through an
// unsigned type keeps the shift free of sign extension.
void PutInt16(std::vector<std::uint8_t>& out, int value) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

} // namespace

TempDir::TempDir() {
    std::random_device seed;
    // The process id and a random number together keep test programs that run at the same time,
    // and several folders within one program, apart.
    const std::string name =
        "orvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed());
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // The overload taking an error code is used because a destructor must not throw; a folder that
    // cannot be removed is left behind without a report.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::uint8_t> VolumeBytes(int dimX, int dimY, int dimZ, const VoxelFunction& voxel) {
    std::vector<std::uint8_t> bytes;
    PutInt16(bytes, dimX);
    PutInt16(bytes, dimY);
    PutInt16(bytes, dimZ);
    for (int z = 0; z < dimZ; ++z) {
        for (int y = 0; y < dimY; ++y) {
            for (int x = 0; x < dimX; ++x) {
                // The function is called in file order, so one that keeps state sees x change
                // fastest and z slowest.
                PutInt16(bytes, voxel(x, y, z));
            }
        }
    }
    return bytes;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named bytes.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // An empty file yields an empty vector without an error, so the size cannot tell it from a
    // file that did not open; the stream is asked instead.
    if (!in.is_open() || in.bad()) {
        throw std::runtime_error("cannot read test file " + path.string());
    }
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state in which write does nothing, so this one
    // check reports both a failed open and a failed write.
    if (!out) {
        throw std::runtime_error("cannot write test file " + path.string());
    }
}

std::filesystem::path WriteVolume(const std::filesystem::path& path, int dimX, int dimY, int dimZ,
                                  const VoxelFunction& voxel) {
    WriteBytes(path, VolumeBytes(dimX, dimY, dimZ, voxel));
    return path;
}

namespace {

// A header announcing x × y × z voxels followed by `voxelBytes` bytes of voxels, so
// that only the header or the length is at fault.
std::vector<std::uint8_t> Header(int x, int y, int z, std::size_t voxelBytes = 0) {
    std::vector<std::uint8_t> bytes;
    PutInt16(bytes, x);
    PutInt16(bytes, y);
    PutInt16(bytes, z);
    // The size counts the 6 header bytes already there; the added bytes are 0x11. Header(3, 3, 3,
    // 52) gives 58 bytes, two fewer than the 6 + 27 * 2 = 60 it announces.
    bytes.resize(6 + voxelBytes, 0x11);
    return bytes;
}

} // namespace

std::string MalformedVolumeMessage(const MalformedVolume& volume, const std::string& fileName) {
    return "\"" + fileName + "\"" + volume.reason;
}

const std::vector<MalformedVolume>& MalformedVolumes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An announced size is 6 + 2 * x * y * z, as in 6 + 2 * 64 * 64 * 64 = 524,294. The
    // cases with extents 513 and 600 carry exactly the voxel bytes they announce, which leaves the
    // extent as their one fault.
    static const std::vector<MalformedVolume> volumes = {
        {"Empty", {}, " is too short to be a volume: it has 0 bytes, but the header alone needs 6"},
        {"TwoBytes",
         {0x04, 0x00},
         " is too short to be a volume: it has 2 bytes, but the header alone needs 6"},
        {"HeaderOnly", Header(4, 4, 4),
         " is too short: its header announces 4 × 4 × 4 voxels (134 bytes) but the file has 6 "
         "bytes"},
        {"TruncatedVoxels", Header(5, 4, 3, 100),
         " is too short: its header announces 5 × 4 × 3 voxels (126 bytes) but the file has 106 "
         "bytes"},
        {"OneVoxelShort", Header(3, 3, 3, 52),
         " is too short: its header announces 3 × 3 × 3 voxels (60 bytes) but the file has 58 "
         "bytes"},
        {"LargeScanCut", Header(64, 64, 64, 1024),
         " is too short: its header announces 64 × 64 × 64 voxels (524,294 bytes) but the file "
         "has 1,030 bytes"},
        {"ExtentZero", Header(0, 4, 4, 64),
         " has an impossible extent 0 along x (each extent must be 1 to 512)"},
        {"ExtentNegative", Header(4, -3, 4, 64),
         " has an impossible extent -3 along y (each extent must be 1 to 512)"},
        {"ExtentNegativeAlongZ", Header(4, 4, -3, 128),
         " has an impossible extent -3 along z (each extent must be 1 to 512)"},
        {"ExtentMostNegative", Header(-32768, 1, 1, 8),
         " has an impossible extent -32768 along x (each extent must be 1 to 512)"},
        {"Extent513", Header(1, 1, 513, 1026),
         " has an impossible extent 513 along z (each extent must be 1 to 512)"},
        {"Extent600", Header(600, 1, 1, 1200),
         " has an impossible extent 600 along x (each extent must be 1 to 512)"},
        {"Extent600AlongY", Header(2, 600, 2, 4800),
         " has an impossible extent 600 along y (each extent must be 1 to 512)"},
    };
    return volumes;
}

void PrintTo(const MalformedVolume& volume, std::ostream* os) {
    *os << volume.label;
}

std::filesystem::path WriteMetaImage(const std::filesystem::path& path, int dimX, int dimY,
                                     int dimZ, const std::string& spacing,
                                     const VoxelFunction& voxel) {
    // ElementDataFile must be the last line: LOCAL means that the voxels begin right after its
    // newline. The byte order line has to agree with PutInt16, which writes the low byte first.
    const std::string header = "ObjectType = Image\nNDims = 3\nDimSize = " + std::to_string(dimX) +
                               " " + std::to_string(dimY) + " " + std::to_string(dimZ) +
                               "\nElementType = MET_SHORT\nElementSpacing = " + spacing +
                               "\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (int z = 0; z < dimZ; ++z) {
        for (int y = 0; y < dimY; ++y) {
            for (int x = 0; x < dimX; ++x) {
                PutInt16(bytes, voxel(x, y, z));
            }
        }
    }
    WriteBytes(path, bytes);
    return path;
}
