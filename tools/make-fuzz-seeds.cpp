// Writes the starting corpus for fuzz-load-volume: a few small valid volumes (odd and
// even extents, trailing bytes that set the fuzzer's turn) and one file of each
// malformed kind the reader must reject.
//
//   make-fuzz-seeds DIR

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the low byte first. The cast to uint16_t wraps modulo 65536, so -3 becomes 0xFFFD and is
// written as FD FF.
void PutInt16(Bytes& out, int value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<unsigned char>(bits & 0xFF));
    out.push_back(static_cast<unsigned char>(bits >> 8));
}

// Six bytes, x extent first. Nothing is range-checked, because the malformed seeds need zero and
// negative extents written as given.
Bytes Header(int dimX, int dimY, int dimZ) {
    Bytes out;
    for (int extent : {dimX, dimY, dimZ}) {
        PutInt16(out, extent);
    }
    return out;
}

// A volume with a bright off-centre block, so that every view has some structure.
Bytes Volume(int dimX, int dimY, int dimZ) {
    Bytes out = Header(dimX, dimY, dimZ);
    for (int z = 0; z < dimZ; ++z) {
        for (int y = 0; y < dimY; ++y) {
            for (int x = 0; x < dimX; ++x) {
                // Comparing multiples avoids rounding at odd extents: 5x3x2 puts x 0 to 2, y 0 to
                // 1 and z 1 in the block. In 1x1x1 the z test fails (0 >= 1), so the single voxel
                // is background, -3.
                const bool inBlock = 2 * x < dimX && 3 * y < 2 * dimY && 2 * z >= dimZ;
                PutInt16(out, inBlock ? 1000 + x - y : (x + y + z) % 7 - 3);
            }
        }
    }
    return out;
}

Bytes WithTail(Bytes bytes, std::initializer_list<unsigned char> tail) {
    bytes.insert(bytes.end(), tail);
    return bytes;
}

// Only shortens while `keep` is at most the current size; a larger value would pad with zero bytes
// instead.
Bytes Truncated(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// A failed open leaves the stream in a failed state and write then does nothing, so the test at
// the end reports that case too.
bool Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-fuzz-seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    // With the error_code overload a failure is reported below rather than thrown, and a directory
    // that already exists is no error.
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::cerr << "make-fuzz-seeds: cannot create " << dir << ": " << error.message() << "\n";
        return 1;
    }

    // The malformed seeds each break the match between header and data differently.
    // truncated-voxels keeps 131 of 134 bytes, so it ends halfway through a voxel; header-only
    // promises 128 bytes of voxels and has none; extent-max is six bytes long, yet the product of
    // its extents does not fit in 32 bits.
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"valid-1x1x1.dat", Volume(1, 1, 1)},
        {"valid-2x2x2.dat", Volume(2, 2, 2)},
        {"valid-5x3x2.dat", Volume(5, 3, 2)},
        {"valid-8x8x8-turn.dat", WithTail(Volume(8, 8, 8), {0x2d, 0xf6})},
        {"valid-17x1x9-turn.dat", WithTail(Volume(17, 1, 9), {0x80, 0x7f, 0x00})},
        {"valid-32x4x1.dat", Volume(32, 4, 1)},
        {"empty.dat", Bytes{}},
        {"two-bytes.dat", Bytes{0x04, 0x00}},
        {"header-only.dat", Header(4, 4, 4)},
        {"truncated-voxels.dat", Truncated(Volume(4, 4, 4), 6 + 2 * 4 * 4 * 4 - 3)},
        {"extent-zero.dat", Header(0, 4, 4)},
        {"extent-negative.dat", WithTail(Header(4, -3, 4), {0, 0, 0, 0})},
        {"extent-513.dat", WithTail(Header(1, 1, 513), {0, 0})},
        {"extent-max.dat", Header(32767, 32767, 32767)},
        {"extent-min.dat", Header(-32768, 1, 1)},
    };
    // Stops at the first failure; seeds already written stay in the directory.
    for (const auto& seed : seeds) {
        if (!Write(dir / seed.name, seed.bytes)) {
            std::cerr << "make-fuzz-seeds: cannot write " << (dir / seed.name) << "\n";
            return 1;
        }
    }
    return 0;
}
