// DICOM series written with GDCM's own writer (and its JPEG lossless encoder), so that
// the bench needs no Python; the reader under test is the program's.

#include "bench/DicomBench.h"

#include "bench/OpenBench.h"
#include "bench/PrintRatio.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <benchmark/benchmark.h>
#include <gdcmImage.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageWriter.h>
#include <gdcmReader.h>
#include <gdcmTrace.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// The file, folder and benchmark names spell 256 out, so they do not follow a change here.
constexpr int kEdge = 256;

// Writes one slice in two passes: ImageWriter makes the file, then a plain Writer writes it again
// with the slice's position set. `pixels` must hold kEdge * kEdge values; a failed step throws
// with the path.
void WriteSlice(const std::filesystem::path& path, const std::int16_t* pixels, int z,
                const std::string& seriesUid, bool jpeg) {
    // GDCM's filters and writers hold their images by reference count.
    const gdcm::SmartPointer<gdcm::Image> held = new gdcm::Image;
    gdcm::Image& image = *held;
    image.SetNumberOfDimensions(2);
    image.SetDimension(0, kEdge);
    image.SetDimension(1, kEdge);
    image.SetPixelFormat(gdcm::PixelFormat::INT16);
    image.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
    const double origin[3] = {0.0, 0.0, static_cast<double>(z)};
    image.SetOrigin(origin);
    const double cosines[6] = {1, 0, 0, 0, 1, 0};
    image.SetDirectionCosines(cosines);
    image.SetSpacing(0, 1.0);
    image.SetSpacing(1, 1.0);
    gdcm::DataElement data(gdcm::Tag(0x7fe0, 0x0010));
    // 256 * 256 * 2 = 131072 bytes, worked out in std::size_t and then narrowed to the 32-bit
    // length that GDCM takes.
    data.SetByteValue(
        reinterpret_cast<const char*>(pixels),
        static_cast<std::uint32_t>(std::size_t{kEdge} * kEdge * sizeof(std::int16_t)));
    image.SetDataElement(data);
    // Says how the raw pixels are stored, so it is set before the image goes to the writer or to
    // the JPEG filter, which converts from this form.
    image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);

    gdcm::ImageWriter writer;
    // A CT image, so that the writer gives it a position and an orientation.
    const auto insert = [&writer](std::uint16_t group, std::uint16_t element, gdcm::VR vr,
                                  const std::string& value) {
        gdcm::DataElement attribute(gdcm::Tag(group, element));
        attribute.SetVR(vr);
        attribute.SetByteValue(value.c_str(), static_cast<std::uint32_t>(value.size()));
        writer.GetFile().GetDataSet().Insert(attribute);
    };
    insert(0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.2");
    insert(0x0008, 0x0060, gdcm::VR::CS, "CT");
    // Slices with the same series UID belong together, so the caller passes one value for the
    // whole volume.
    insert(0x0020, 0x000e, gdcm::VR::UI, seriesUid);
    if (jpeg) {
        // This JPEG process is lossless, so both series hold the same voxels and differ only in
        // how they are stored.
        gdcm::ImageChangeTransferSyntax change;
        change.SetTransferSyntax(gdcm::TransferSyntax::JPEGLosslessProcess14_1);
        change.SetInput(image);
        if (!change.Change()) {
            throw std::runtime_error("cannot encode " + path.string());
        }
        writer.SetImage(change.GetOutput());
    } else {
        writer.SetImage(image);
    }
    writer.SetFileName(path.c_str());
    if (!writer.Write()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    // The writer places a two-dimensional image at its origin's x and y only: the slice's
    // position is written afterwards.
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    if (!reader.Read()) {
        throw std::runtime_error("cannot read back " + path.string());
    }
    // The backslash separates x, y and z. For z = 5 the text has 5 characters and gets a space;
    // for z = 10 it has 6 and stays as it is.
    std::string position = "0\\0\\" + std::to_string(z);
    if (position.size() % 2 != 0) {
        position += ' '; // values have an even length
    }
    gdcm::DataElement placed(gdcm::Tag(0x0020, 0x0032));
    placed.SetVR(gdcm::VR::DS);
    placed.SetByteValue(position.c_str(), static_cast<std::uint32_t>(position.size()));
    // Replace, because Insert would leave a position already in the data set as it is.
    reader.GetFile().GetDataSet().Replace(placed);
    // Writes the data set as it was read, without deriving the position from an image as
    // ImageWriter does, and over the same file.
    gdcm::Writer rewriter;
    rewriter.SetFile(reader.GetFile());
    rewriter.SetFileName(path.c_str());
    if (!rewriter.Write()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

DicomBench::DicomBench(BenchVolumes& volumes) {
    // Holds for GDCM in the whole process, not just for this object.
    gdcm::Trace::SetWarning(false);
    // The files go into the folder that BenchVolumes removes, so `volumes` must outlive the
    // benchmark runs.
    const std::filesystem::path folder = volumes.WisdomPath().parent_path();
    m_dat = folder / "noisy-256.dat";
    m_plain = folder / "dicom-256";
    m_jpeg = folder / "dicom-jpeg-256";
    // One array from a fixed seed feeds all three inputs, so the load times compare the formats
    // and not the data.
    const std::vector<std::int16_t> voxels = volumes.NoisyVoxels(kEdge, 2025);
    std::ofstream dat(m_dat, std::ios::binary);
    // The .dat begins with its three extents as int16, six bytes in all, the same length that
    // BenchVolumes::Voxels skips; the voxels follow.
    const std::int16_t extents[3] = {kEdge, kEdge, kEdge};
    dat.write(reinterpret_cast<const char*>(extents), sizeof extents);
    dat.write(reinterpret_cast<const char*>(voxels.data()),
              static_cast<std::streamsize>(voxels.size() * sizeof(std::int16_t)));
    if (!dat) {
        throw std::runtime_error("cannot write " + m_dat.string());
    }
    // 65536 values, so slice z = 3 starts at value 196608.
    const std::size_t slice = std::size_t{kEdge} * kEdge;
    for (const bool jpeg : {false, true}) {
        const std::filesystem::path target = jpeg ? m_jpeg : m_plain;
        std::filesystem::create_directories(target);
        gdcm::UIDGenerator uids;
        // Made once per folder, outside the loop over z: a new UID for each slice would make 256
        // series of one slice each.
        const std::string seriesUid = uids.Generate();
        for (int z = 0; z < kEdge; ++z) {
            WriteSlice(target / ("IM" + std::to_string(z) + ".dcm"),
                       voxels.data() + static_cast<std::size_t>(z) * slice, z, seriesUid, jpeg);
        }
    }
}

void DicomBench::Register(int threads) {
    for (const auto& [name, path] :
         {std::pair{"dat", m_dat}, std::pair{"dicom", m_plain}, std::pair{"dicom-jpeg", m_jpeg}}) {
        // The thread count reaches OpenBench as its argument, while the name says "all" whatever
        // the count is. Each repetition is a single load, and the five are displayed only as
        // aggregates.
        benchmark::RegisterBenchmark(
            ("OpenVolume/" + std::string(name) + "/N:256/threads:all").c_str(), OpenBench, path)
            ->Args({threads})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->DisplayAggregatesOnly(true);
    }
}

// `m` gives a result by benchmark name, so the names here must match those built in Register.
void DicomBench::PrintSummary(const std::function<double(const std::string&)>& m) const {
    std::printf("\nDICOM, 256 slices of 256^2 int16 with noise:\n");
    PrintRatio("uncompressed series load / .dat load", m("OpenVolume/dicom/N:256/threads:all"),
               m("OpenVolume/dat/N:256/threads:all"), "(record)");
    // Set against the uncompressed series and not the .dat: both series have 256 files of the same
    // voxels, so the ratio shows the cost of the JPEG coding rather than that of opening many
    // files.
    PrintRatio("JPEG lossless series load (decoded apart) / uncompressed series load",
               m("OpenVolume/dicom-jpeg/N:256/threads:all"),
               m("OpenVolume/dicom/N:256/threads:all"), "(record)");
}
