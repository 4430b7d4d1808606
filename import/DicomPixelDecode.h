#pragma once

#include "util/UniqueFd.h"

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
// assertion on a malformed stream (the JPEG family): such pixels are decoded by a
// DicomDecoderProcess.
bool NeedsDecodingApart(const gdcm::TransferSyntax& syntax);

// The pixels of one image of `file`, decoded in this process; empty when the file
// cannot be read or decoded. What orvane-dicom-decoder does for each request.
std::vector<std::byte> DecodeDicomFile(const std::filesystem::path& file,
                                       const DicomPixelLayout& layout);

// The requests between a reader and orvane-dicom-decoder, over one stream socket: the
// reader sends the path's length and bytes and the layout's five numbers (all 32-bit,
// in this machine's order); the decoder answers one byte, 1 followed by the pixels or
// 0 when it could not decode them. The decoder serves until the socket closes.
bool WriteDicomRequest(int socket, const std::filesystem::path& file,
                       const DicomPixelLayout& layout);
bool ReadDicomRequest(int socket, std::filesystem::path& file, DicomPixelLayout& layout);
// Reads exactly `size` bytes; false at an error or the end of the stream.
bool ReceiveDicomBytes(int socket, void* data, std::size_t size);
// Writes all `size` bytes to a file, pipe or socket; false at an error.
bool WriteDicomBytes(int file, const void* data, std::size_t size);

// orvane-dicom-decoder, started on first use and serving one reader's requests, so that
// a stream that ends GDCM ends only that process; one start (GDCM's dictionaries take
// tens of milliseconds to load) serves a whole series. Ended when destroyed.
class DicomDecoderProcess {
public:
    DicomDecoderProcess() = default;
    ~DicomDecoderProcess();
    DicomDecoderProcess(const DicomDecoderProcess&) = delete;
    DicomDecoderProcess& operator=(const DicomDecoderProcess&) = delete;

    // The pixels, or an empty vector when the decoder could not decode them, died, or
    // could not be started; a decoder that died is started again for the next request.
    std::vector<std::byte> Decode(const std::filesystem::path& file,
                                  const DicomPixelLayout& layout);
    // Whether the last Decode failed because the decoder could not be started.
    bool CouldNotStart() const noexcept { return m_couldNotStart; }

private:
    bool Start();
    void Stop() noexcept;

    UniqueFd m_socket;
    int m_pid = -1;
    bool m_couldNotStart = false;
};
