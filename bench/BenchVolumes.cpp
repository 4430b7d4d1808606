/*
 * Makes phantoms on demand in a temporary folder and reads them back as voxels, plain or with
 * noise. The constructor makes the folder and the destructor removes it with its contents, so the
 * paths are of use only while the object lives. NoisyVoxels reads through Voxels and that through
 * Volume, so either one runs the generator when its edge has not been made yet.
 */
#include "bench/BenchVolumes.h"

#include <random>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef ORVANE_MAKE_PHANTOM
#error "ORVANE_MAKE_PHANTOM must name the phantom generator"
#endif

namespace {

int Slot(int n) {
    switch (n) {
    case 128:
        return 0;
    case 256:
        return 1;
    case 512:
        return 2;
    default:
        throw std::runtime_error("no benchmark volume of edge " + std::to_string(n));
    }
}

} // namespace

BenchVolumes::BenchVolumes() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so `pattern` names the folder only
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder for the benchmark volumes");
    }
    m_folder = pattern;
}

BenchVolumes::~BenchVolumes() {
    std::error_code ignored;
    // The error_code form does not throw when a file cannot be removed, which matters in a
    // destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

const std::filesystem::path& BenchVolumes::Volume(int n) {
    std::filesystem::path& volume = m_volumes[Slot(n)];
    // Empty means not made yet. The path is stored only after the generator succeeds, so a failed
    // edge is tried again on the next call.
    if (volume.empty()) {
        const std::filesystem::path target = m_folder / ("phantom-" + std::to_string(n) + ".dat");
        const std::string command = std::string("\"") + ORVANE_MAKE_PHANTOM + "\" " +
                                    std::to_string(n) + " \"" + target.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("the phantom generator failed for edge " + std::to_string(n));
        }
        volume = target;
    }
    return volume;
}

std::vector<float> BenchVolumes::Voxels(int n) {
    std::ifstream in(Volume(n), std::ios::binary);
    in.seekg(6);
    // Widened before multiplying: edge 512 gives 134217728 voxels, or 268435456 bytes. A shorter
    // file fails the read and throws.
    const std::size_t count = static_cast<std::size_t>(n) * n * n;
    std::vector<std::int16_t> raw(count);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(count * 2));
    if (!in) {
        throw std::runtime_error("cannot read the benchmark volume of edge " + std::to_string(n));
    }
    return std::vector<float>(raw.begin(), raw.end());
}

std::vector<std::int16_t> BenchVolumes::NoisyVoxels(int n, unsigned seed) {
    const std::vector<float> phantom = Voxels(n);
    std::vector<std::int16_t> voxels(phantom.size());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (std::size_t i = 0; i < phantom.size(); ++i) {
        voxels[i] = static_cast<std::int16_t>(static_cast<int>(phantom[i]) + noise(random));
    }
    return voxels;
}
