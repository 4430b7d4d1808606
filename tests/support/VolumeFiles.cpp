#include "tests/support/VolumeFiles.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

void PutInt16(std::vector<std::uint8_t>& out, int value) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

} // namespace

TempDir::TempDir() {
    std::random_device seed;
    const std::string name =
        "orvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed());
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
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
                PutInt16(bytes, voxel(x, y, z));
            }
        }
    }
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + path.string());
    }
}

std::filesystem::path WriteVolume(const std::filesystem::path& path, int dimX, int dimY, int dimZ,
                                  const VoxelFunction& voxel) {
    WriteBytes(path, VolumeBytes(dimX, dimY, dimZ, voxel));
    return path;
}
