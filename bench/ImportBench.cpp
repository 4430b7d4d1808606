// The import figures: OpenVolume of one volume as .dat, .nii and .nii.gz, side by side
// in one run, and the three inflaters on the .nii.gz's bytes (zlib streaming into a
// 1 MiB buffer as a plain reader would, libdeflate into one buffer for the whole
// volume, ISA-L streaming as the reader does), with the peak memory of each load.

#include "bench/ImportBench.h"

#include "bench/PeakMemory.h"
#include "bench/OpenBench.h"
#include "bench/PrintRatio.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Edge of the one volume used throughout: 2 x 512^3 = 268435456 bytes of int16 voxels.
constexpr int kEdge = 512;
// The 348 bytes of a NIfTI-1 header and the 4 extension bytes that follow it in a single-file
// .nii.
constexpr std::size_t kNiftiHeaderBytes = 352;

const ImportBench* g_bench = nullptr;

// Builds the header for a cube of edge n by writing fields at their byte offsets in the machine's
// own byte order. Whatever is not written stays zero, including the extension bytes, which then
// announce no extension.
std::vector<char> NiftiHeader(int n) {
    std::vector<char> header(kNiftiHeaderBytes, '\0');
    // Copies as many bytes as the value's type has, so the type of each argument sets the width of
    // the field. That is why the calls spell out std::int32_t, std::int16_t and float.
    const auto put = [&header](std::size_t at, const auto value) {
        std::memcpy(header.data() + at, &value, sizeof value);
    };
    put(0, std::int32_t{348});
    // The first entry is the number of dimensions, then come the three edges; unused dimensions
    // are 1.
    const std::int16_t dims[8] = {3,
                                  static_cast<std::int16_t>(n),
                                  static_cast<std::int16_t>(n),
                                  static_cast<std::int16_t>(n),
                                  1,
                                  1,
                                  1,
                                  1};
    // Fills the sizes from byte 40 and the voxel spacings from byte 76 in one pass: i = 3, the z
    // axis, lands at 46 and 88.
    for (std::size_t i = 0; i < 8; ++i) {
        put(40 + 2 * i, dims[i]);
        put(76 + 4 * i, 1.0f);
    }
    put(70, std::int16_t{4});  // int16
    put(72, std::int16_t{16}); // bits per voxel
    // The offset of the first voxel, which NIfTI-1 stores as a float.
    put(108, static_cast<float>(kNiftiHeaderBytes));
    // Four bytes with the closing zero; this magic says that header and voxels share one file.
    std::memcpy(header.data() + 344, "n+1", 4);
    return header;
}

// Writes the header and then the voxels as raw int16 in the machine's byte order, so the .dat and
// the .nii differ only in the bytes ahead of the voxels.
void WriteFile(const std::filesystem::path& path, const std::vector<char>& head,
               const std::vector<std::int16_t>& voxels) {
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(voxels.data()),
              static_cast<std::streamsize>(voxels.size() * sizeof(std::int16_t)));
    // A failed open also leaves the stream in a failed state, so it is caught here as well.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The inflate benchmarks read the whole file through this before their loops, which keeps disk
// time out of their figures. A file that cannot be opened gives an empty vector.
std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void ZlibBench(benchmark::State& state, const std::filesystem::path& path) {
    const std::vector<unsigned char> in = ReadBytes(path);
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        z_stream stream{};
        // 15 asks for the largest window, 32 KiB, and adding 16 makes zlib expect a gzip header
        // and trailer.
        inflateInit2(&stream, 15 + 16);
        stream.next_in = const_cast<unsigned char*>(in.data());
        stream.avail_in = static_cast<uInt>(in.size());
        int status = Z_OK;
        // Each call refills the same 1 MiB buffer, so the output is overwritten and only the
        // decoding is timed; the whole volume takes at least 257 calls. Z_STREAM_END ends the
        // loop, and so does an error.
        while (status == Z_OK) {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = inflate(&stream, Z_NO_FLUSH);
        }
        benchmark::DoNotOptimize(stream.total_out);
        inflateEnd(&stream);
    }
}

void LibdeflateBench(benchmark::State& state, const std::filesystem::path& path) {
    const std::vector<unsigned char> in = ReadBytes(path);
    // libdeflate needs room for the complete output in one call: 352 + 268435456 bytes. The vector
    // fills itself with zeros here, so its pages are already in use before the timing starts.
    std::vector<unsigned char> out(kNiftiHeaderBytes + std::size_t{2} * kEdge * kEdge * kEdge);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        std::size_t produced = 0;
        libdeflate_gzip_decompress(decompressor, in.data(), in.size(), out.data(), out.size(),
                                   &produced);
        benchmark::DoNotOptimize(produced);
    }
    libdeflate_free_decompressor(decompressor);
}

void IsalBench(benchmark::State& state, const std::filesystem::path& path) {
    std::vector<unsigned char> in = ReadBytes(path);
    std::vector<unsigned char> buffer(1 << 20);
    // Kept on the heap because the state holds its tables and buffers inside itself and is large
    // for a stack.
    auto inflater = std::make_unique<inflate_state>();
    for (auto _ : state) {
        // Resets the state for each pass, so the gzip flag and the input must be set again after
        // it.
        isal_inflate_init(inflater.get());
        inflater->crc_flag = ISAL_GZIP;
        inflater->next_in = in.data();
        inflater->avail_in = static_cast<std::uint32_t>(in.size());
        while (inflater->block_state != ISAL_BLOCK_FINISH) {
            inflater->next_out = buffer.data();
            inflater->avail_out = static_cast<std::uint32_t>(buffer.size());
            // Negative results are errors; without the break a damaged stream would never reach
            // ISAL_BLOCK_FINISH.
            if (isal_inflate(inflater.get()) < 0) {
                break;
            }
        }
        benchmark::DoNotOptimize(inflater->total_out);
    }
}

} // namespace

// Writes the three files beside the wisdom file. One set of voxels goes into all of them, so the
// loads differ in container and compression only. Failure to write one throws.
ImportBench::ImportBench(BenchVolumes& volumes) : m_volumes(volumes) {
    const std::filesystem::path folder = volumes.WisdomPath().parent_path();
    m_dat = folder / "noisy-512.dat";
    m_nii = folder / "noisy-512.nii";
    m_gz = folder / "noisy-512.nii.gz";
    const std::vector<std::int16_t> voxels = volumes.NoisyVoxels(kEdge, 2024);
    const std::int16_t extents[3] = {kEdge, kEdge, kEdge};
    // The .dat header is just the three edges as int16, 6 bytes.
    std::vector<char> datHeader(6);
    std::memcpy(datHeader.data(), extents, 6);
    WriteFile(m_dat, datHeader, voxels);
    WriteFile(m_nii, NiftiHeader(kEdge), voxels);
    // Level 1, the level nibabel writes with.
    const std::vector<unsigned char> nii = ReadBytes(m_nii);
    gzFile gz = gzopen(m_gz.c_str(), "wb1");
    // gzclose writes out what is still buffered and the gzip trailer, so the file counts as
    // complete only once it returns Z_OK.
    if (gz == nullptr || gzwrite(gz, nii.data(), static_cast<unsigned>(nii.size())) <= 0 ||
        gzclose(gz) != Z_OK) {
        throw std::runtime_error("cannot write " + m_gz.string());
    }
    g_bench = this;
}

// Fills the two peaks that PrintSummary sets against the spectrum's size, so it has to run before
// the summary.
void ImportBench::MeasurePeaks(int threads) {
    m_peakNii = PeakMemoryOfOpen(m_nii, threads, m_volumes.WisdomPath());
    m_peakGz = PeakMemoryOfOpen(m_gz, threads, m_volumes.WisdomPath());
}

void ImportBench::Register(int threads) {
    // One iteration in each of five repetitions, so that every repetition is a single load or
    // inflate and the median is taken over five of them.
    const auto timed = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->DisplayAggregatesOnly(true);
    };
    for (const auto& [name, path] :
         {std::pair{"dat", m_dat}, std::pair{"nii", m_nii}, std::pair{"nii.gz", m_gz}}) {
        timed(
            benchmark::RegisterBenchmark(
                ("OpenVolume/" + std::string(name) + "/N:512/threads:all").c_str(), OpenBench, path)
                ->Args({threads}));
    }
    // All three inflaters get the same .nii.gz, so their times can be compared directly.
    timed(benchmark::RegisterBenchmark("Inflate/zlib/N:512", ZlibBench, m_gz));
    timed(benchmark::RegisterBenchmark("Inflate/libdeflate/N:512", LibdeflateBench, m_gz));
    timed(benchmark::RegisterBenchmark("Inflate/isa-l/N:512", IsalBench, m_gz));
}

// m looks up a median in milliseconds by name; the names here must match those built in Register.
void ImportBench::PrintSummary(const std::function<double(const std::string&)>& m) const {
    std::printf("\nImport, 512^3 int16 with noise (.nii.gz at gzip level 1):\n");
    PrintRatio(".nii load / .dat load", m("OpenVolume/nii/N:512/threads:all"),
               m("OpenVolume/dat/N:512/threads:all"), "<= 1.2");
    // Against 1000 ms the ratio reads as seconds: a load of 850 ms gives 0.85.
    PrintRatio(".nii.gz load / 1 s", m("OpenVolume/nii.gz/N:512/threads:all"), 1000.0, "<= 1.0");
    PrintRatio(".nii.gz load / .dat load", m("OpenVolume/nii.gz/N:512/threads:all"),
               m("OpenVolume/dat/N:512/threads:all"), "(record)");
    PrintRatio("libdeflate whole-buffer inflate / zlib streaming inflate",
               m("Inflate/libdeflate/N:512"), m("Inflate/zlib/N:512"), "(record)");
    PrintRatio("ISA-L streaming inflate (the reader's) / zlib streaming inflate",
               m("Inflate/isa-l/N:512"), m("Inflate/zlib/N:512"), "(record)");
    PrintRatio("ISA-L streaming inflate / libdeflate whole-buffer inflate",
               m("Inflate/isa-l/N:512"), m("Inflate/libdeflate/N:512"), "(record)");
    // 2^30 bytes, so the peaks must be in bytes too. The limit of 1.05 leaves about 51 MiB for
    // everything besides the spectrum.
    const double spectrum = static_cast<double>(std::int64_t{1} << 30);
    PrintRatio("peak memory of a 512^3 .nii load / the spectrum's 1 GiB",
               static_cast<double>(m_peakNii), spectrum, "<= 1.05");
    PrintRatio("peak memory of a 512^3 .nii.gz load / the spectrum's 1 GiB",
               static_cast<double>(m_peakGz), spectrum, "<= 1.05");
}
