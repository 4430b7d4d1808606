// Decoding the images of a DICOM series, one per slice: GDCM parses the file and
// decodes its pixels (uncompressed, RLE or the JPEG family), and only files and pixel
// data checked here first reach it, because Debian's GDCM ends the program at an
// assertion on many malformed ones. Each image's own rescale is applied as it is
// converted. A volume slice between two images (where positions are off their grid)
// is interpolated linearly between them.

#include "import/DicomSlices.h"

#include "import/DicomPixelDecode.h"
#include "import/DicomPreamble.h"
#include "import/DicomRleCheck.h"
#include "renderer/VolumeLoadError.h"

#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const gdcm::Tag kPixelData(0x7fe0, 0x0010);

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& problem) {
    throw VolumeLoadError(path, QuotedFileName(path) + " " + problem);
}

// What keeps `pixels` from being handed to GDCM's decoders for an image of `count`
// pixels, or an empty string. Uncompressed pixels must fill the image (GDCM copies them
// without looking); RLE frames must be well formed (its decoder reads past its
// buffers); the JPEG family is decoded in a process of its own; other transfer syntaxes
// are not images we can decode.
std::string PixelDataProblem(const gdcm::DataElement& pixels, const gdcm::TransferSyntax& syntax,
                             std::size_t count, const DicomSlice& slice) {
    const std::size_t bytesPerPixel = static_cast<std::size_t>(slice.bitsAllocated / 8);
    if (!syntax.IsEncapsulated()) {
        const gdcm::ByteValue* stored = pixels.GetByteValue();
        if (stored == nullptr || stored->GetLength() < count * bytesPerPixel) {
            return "has fewer pixel bytes than its image size needs";
        }
        return {};
    }
    const gdcm::SequenceOfFragments* fragments = pixels.GetSequenceOfFragments();
    if (fragments == nullptr || fragments->GetNumberOfFragments() == 0) {
        return "has compressed pixel data without fragments";
    }
    switch (syntax) {
    case gdcm::TransferSyntax::RLELossless: {
        std::string frame;
        for (std::size_t i = 0; i < fragments->GetNumberOfFragments(); ++i) {
            const gdcm::ByteValue* part = fragments->GetFragment(i).GetByteValue();
            if (part != nullptr) {
                frame.append(part->GetPointer(), part->GetLength());
            }
        }
        return RleFrameProblem(frame, count, bytesPerPixel);
    }
    default:
        if (NeedsDecodingApart(syntax)) {
            return {};
        }
        return "has pixel data compressed in a way that cannot be read (transfer syntax " +
               std::string(syntax.GetString() != nullptr ? syntax.GetString() : "unknown") + ")";
    }
}

// Reads `file` into `reader` once it is known to be safe to hand to GDCM.
void ReadImageFile(gdcm::Reader& reader, const std::filesystem::path& file) {
    if (const std::string problem = DicomStructureProblem(file); !problem.empty()) {
        Refuse(file, problem);
    }
    reader.SetFileName(file.c_str());
    bool read = false;
    try {
        read = reader.Read();
    } catch (const std::exception&) {
        read = false; // said below, with the file's name
    }
    if (!read) {
        Refuse(file, "cannot be read as a DICOM image");
    }
}

const gdcm::DataElement& PixelDataOf(const gdcm::Reader& reader,
                                     const std::filesystem::path& file) {
    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    if (!dataSet.FindDataElement(kPixelData) || dataSet.GetDataElement(kPixelData).IsEmpty()) {
        Refuse(file, "has no pixel data");
    }
    return dataSet.GetDataElement(kPixelData);
}

// The image is described from the attributes checked while scanning, not by GDCM's
// image reader, whose typed reads of every other attribute assert on malformed ones;
// GDCM only decodes.
DicomPixelLayout LayoutOf(const DicomSlice& slice, const VolumeShape& shape) {
    DicomPixelLayout layout;
    layout.width = static_cast<std::uint32_t>(shape.extent[0]);
    layout.height = static_cast<std::uint32_t>(shape.extent[1]);
    layout.bitsAllocated = static_cast<std::uint32_t>(slice.bitsAllocated);
    layout.bitsStored = static_cast<std::uint32_t>(slice.bitsStored);
    layout.pixelRepresentation = static_cast<std::uint32_t>(slice.pixelRepresentation);
    return layout;
}

class DicomSeriesSource final : public CubeSource {
public:
    DicomSeriesSource(std::filesystem::path path, VolumeShape shape, std::vector<DicomSlice> slices,
                      std::vector<DicomSlicePlace> places)
        : m_path(std::move(path)), m_shape(std::move(shape)), m_slices(std::move(slices)),
          m_places(std::move(places)) {}

    const std::filesystem::path& Path() const override { return m_path; }
    const VolumeShape& Shape() const override { return m_shape; }

    void ReadSlice(std::int64_t z, float* voxels) override {
        const DicomSlicePlace& place = m_places[static_cast<std::size_t>(z)];
        const std::vector<float>& below = Image(place.below);
        const std::size_t count = PixelCount();
        if (place.weight == 0.0) {
            std::copy(below.begin(), below.end(), voxels);
            return;
        }
        const std::vector<float>& above = Image(place.below + 1);
        const auto weight = static_cast<float>(place.weight);
        for (std::size_t i = 0; i < count; ++i) {
            voxels[i] = below[i] + weight * (above[i] - below[i]);
        }
    }

private:
    // The physical values of image `index`; the last two decoded are kept, since the
    // slices between images are asked for in increasing z.
    const std::vector<float>& Image(std::size_t index) {
        for (Decoded& kept : m_kept) {
            if (kept.index == index) {
                return kept.values;
            }
        }
        Decoded& slot = m_kept[m_nextSlot];
        m_nextSlot = 1 - m_nextSlot;
        slot.index = m_slices.size(); // nothing valid while it is decoded
        slot.values.resize(PixelCount());
        DecodeImage(index, slot.values.data());
        slot.index = index;
        return slot.values;
    }

    void DecodeImage(std::size_t index, float* voxels) {
        const DicomSlice& slice = m_slices[index];
        const std::filesystem::path file(slice.file);
        // The frames of one file share its parse; each image of a series is parsed alone.
        if (slice.frames == 1 || !m_reader || m_readerFile != slice.file) {
            m_readerFile.clear();
            m_reader = std::make_unique<gdcm::Reader>();
            ReadImageFile(*m_reader, file);
            m_readerFile = slice.file;
        }
        const gdcm::Reader& reader = *m_reader;
        const gdcm::DataElement& pixels = PixelDataOf(reader, file);
        const gdcm::TransferSyntax& syntax =
            reader.GetFile().GetHeader().GetDataSetTransferSyntax();
        const std::size_t count = PixelCount();
        if (slice.frames > 1) {
            CopyFrame(file, slice, pixels, syntax);
        } else {
            if (const std::string problem = PixelDataProblem(pixels, syntax, count, slice);
                !problem.empty()) {
                Refuse(file, problem);
            }
            DecodePixels(file, slice, pixels, syntax);
        }
        VoxelEncoding encoding;
        encoding.type = slice.voxelType;
        encoding.slope = slice.slope;
        encoding.intercept = slice.intercept;
        const std::size_t bad = ConvertVoxels(m_bytes.data(), count, encoding, voxels);
        if (bad != count) {
            throw VolumeLoadError(file, NonFiniteVoxelMessage(QuotedFileName(file),
                                                              static_cast<std::int64_t>(index), bad,
                                                              m_shape.extent[0]));
        }
    }

    // One frame of a multi-frame file: uncompressed frames follow one another.
    void CopyFrame(const std::filesystem::path& file, const DicomSlice& slice,
                   const gdcm::DataElement& pixels, const gdcm::TransferSyntax& syntax) {
        if (syntax.IsEncapsulated()) {
            Refuse(file, "holds compressed frames, which cannot be read (multi-frame files "
                         "are read uncompressed)");
        }
        const std::size_t bytes = PixelCount() * static_cast<std::size_t>(slice.bitsAllocated / 8);
        const gdcm::ByteValue* stored = pixels.GetByteValue();
        if (stored == nullptr ||
            stored->GetLength() / bytes < static_cast<std::size_t>(slice.frames)) {
            Refuse(file, "has fewer pixel bytes than its frames need");
        }
        m_bytes.resize(bytes);
        const std::size_t at = static_cast<std::size_t>(slice.frame) * bytes;
        std::memcpy(m_bytes.data(), stored->GetPointer() + at, bytes);
    }

    std::size_t PixelCount() const noexcept {
        return static_cast<std::size_t>(m_shape.extent[0]) *
               static_cast<std::size_t>(m_shape.extent[1]);
    }

    // Fills m_bytes with the image's stored values, here or, for the JPEG family, in
    // the decoder's process.
    void DecodePixels(const std::filesystem::path& file, const DicomSlice& slice,
                      const gdcm::DataElement& pixels, const gdcm::TransferSyntax& syntax) {
        const DicomPixelLayout layout = LayoutOf(slice, m_shape);
        const std::size_t bytes = PixelCount() * static_cast<std::size_t>(slice.bitsAllocated / 8);
        bool decoded = false;
        if (NeedsDecodingApart(syntax)) {
            m_bytes = m_decoder.Decode(file, layout);
            RefuseForTheDecoder(file);
            decoded = m_bytes.size() == bytes;
        } else {
            m_bytes.resize(bytes);
            decoded = DecodeDicomPixels(pixels, syntax, layout, m_bytes.data());
        }
        if (!decoded) {
            Refuse(file, "has pixel data that cannot be decoded");
        }
    }

    struct Decoded {
        std::size_t index = static_cast<std::size_t>(-1);
        std::vector<float> values;
    };

    // The decoder, not the file, is named where it is to blame.
    void RefuseForTheDecoder(const std::filesystem::path& file) const {
        const std::string decoder = "has JPEG-compressed pixels, and orvane-dicom-decoder, which "
                                    "decodes them, ";
        switch (m_decoder.LastFailure()) {
        case DicomDecodeFailure::CouldNotStart:
            Refuse(file, decoder + "cannot be started");
        case DicomDecodeFailure::Stalled: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g",
                          static_cast<double>(m_decoder.TimeLimit().count()) / 1000.0);
            Refuse(file, decoder + "gave no answer within " + seconds + " s and was stopped");
        }
        case DicomDecodeFailure::Garbled:
            Refuse(file, decoder + "answered with something other than pixels");
        case DicomDecodeFailure::Ended:
            Refuse(file, decoder + "ended without answering");
        case DicomDecodeFailure::None:
        case DicomDecodeFailure::Undecodable:
            break;
        }
    }

    std::filesystem::path m_path;
    VolumeShape m_shape;
    std::vector<DicomSlice> m_slices;
    std::vector<DicomSlicePlace> m_places;
    std::array<Decoded, 2> m_kept;
    std::unique_ptr<gdcm::Reader> m_reader; // the last file parsed
    std::string m_readerFile;
    std::size_t m_nextSlot = 0;
    std::vector<std::byte> m_bytes;
    DicomDecoderProcess m_decoder; // started by the first JPEG-family slice
};

} // namespace

std::unique_ptr<CubeSource> MakeDicomSliceSource(std::filesystem::path path, VolumeShape shape,
                                                 std::vector<DicomSlice> slices,
                                                 std::vector<DicomSlicePlace> places) {
    return std::make_unique<DicomSeriesSource>(std::move(path), std::move(shape), std::move(slices),
                                               std::move(places));
}
