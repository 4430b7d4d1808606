#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The benchmark's inputs: head phantoms of edge 128, 256 and 512, made by the project's
// phantom generator into a temporary folder that is removed again at the end.
class BenchVolumes {
public:
    // Throws std::runtime_error when the folder or a volume cannot be made.
    BenchVolumes();
    ~BenchVolumes();
    BenchVolumes(const BenchVolumes&) = delete;
    BenchVolumes& operator=(const BenchVolumes&) = delete;

    // The phantom of edge n (128, 256 or 512), made on first use.
    const std::filesystem::path& Volume(int n);
    // A wisdom file in the temporary folder, so the user's settings stay untouched.
    std::filesystem::path WisdomPath() const { return m_folder / "fftw-wisdom"; }
    // The phantom's voxels as floats in file order (x fastest).
    std::vector<float> Voxels(int n);
    // The phantom with uniform noise of ±20 from `seed` added, as int16 voxels: a volume
    // that compresses as real scans do.
    std::vector<std::int16_t> NoisyVoxels(int n, unsigned seed);

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_volumes[3];
};
