#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gdcm {
class DataElement;
class TransferSyntax;
} // namespace gdcm

// The layout of one grey DICOM image, from attributes checked before any decoding.
struct DicomPixelLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsAllocated = 16; // 8, 16 or 32
    std::uint32_t bitsStored = 16;    // the high bit is one below
    std::uint32_t pixelRepresentation = 0;

    std::size_t Bytes() const { return std::size_t{width} * height * (bitsAllocated / 8); }
};

// Decodes `pixels` (uncompressed or encapsulated in `syntax`) with GDCM into `out`,
// which must hold layout.Bytes(). False when GDCM cannot.
bool DecodeDicomPixels(const gdcm::DataElement& pixels, const gdcm::TransferSyntax& syntax,
                       const DicomPixelLayout& layout, std::byte* out);

// Whether GDCM hands `syntax` to a codec library whose wrapper ends the program at an
// assertion on a malformed stream (the JPEG family): such pixels are decoded by
// DecodeDicomFileApart.
bool NeedsDecodingApart(const gdcm::TransferSyntax& syntax);

// Decodes the pixels of the DICOM `file` in a process of its own (orvane-dicom-decoder),
// so that a stream that ends GDCM ends only that process. Returns the bytes, or an empty
// vector when the decoder failed, died or gave fewer bytes than the layout needs.
std::vector<std::byte> DecodeDicomFileApart(const std::filesystem::path& file,
                                            const DicomPixelLayout& layout);
