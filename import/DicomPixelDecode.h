#pragma once

#include "util/UniqueFd.h"

#include <chrono>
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
enum class DicomReceipt { Received, Ended, TimedOut };
// Reads exactly `size` bytes unless the stream ends or fails first (Ended) or `deadline`
// passes first (TimedOut).
DicomReceipt ReceiveDicomBytesBy(int socket, void* data, std::size_t size,
                                 std::chrono::steady_clock::time_point deadline);
// Writes all `size` bytes to a file, pipe or socket; false at an error.
bool WriteDicomBytes(int file, const void* data, std::size_t size);

// Why a Decode gave no pixels: the file's pixel data (the decoder said it cannot decode
// them, or ended on them at an assertion, a crash or its own time limit), or the
// decoder itself (it could not be started, gave no answer in time, answered with
// something else than the protocol's, or ended otherwise).
enum class DicomDecodeFailure { None, Undecodable, CouldNotStart, Stalled, Garbled, Ended };

// orvane-dicom-decoder, started on first use and serving one reader's requests, so that
// a stream that ends GDCM ends only that process; one start (GDCM's dictionaries take
// tens of milliseconds to load) serves a whole series. Each reply must come within the
// time limit (ORVANE_DICOM_DECODER_TIME_LIMIT seconds, else 30: three times what the
// decoder allows itself per image); a decoder past it is killed with its process group,
// so that a child it left holding the socket goes too. Ended when destroyed.
class DicomDecoderProcess {
public:
    DicomDecoderProcess();
    ~DicomDecoderProcess();
    DicomDecoderProcess(const DicomDecoderProcess&) = delete;
    DicomDecoderProcess& operator=(const DicomDecoderProcess&) = delete;

    // The pixels, or an empty vector when they could not be had (LastFailure says why);
    // a decoder that died or was killed is started again for the next request.
    std::vector<std::byte> Decode(const std::filesystem::path& file,
                                  const DicomPixelLayout& layout);
    DicomDecodeFailure LastFailure() const noexcept { return m_failure; }
    // Whether the last Decode failed because the decoder could not be started.
    bool CouldNotStart() const noexcept { return m_failure == DicomDecodeFailure::CouldNotStart; }
    std::chrono::milliseconds TimeLimit() const noexcept { return m_timeLimit; }

private:
    bool Start();
    void Stop() noexcept;
    // Kills the decoder's process group and reaps the decoder.
    void Kill() noexcept;
    // After the decoder's end of the stream: reaps it and says whose fault it was.
    DicomDecodeFailure Reap() noexcept;

    UniqueFd m_socket;
    int m_pid = -1;
    DicomDecodeFailure m_failure = DicomDecodeFailure::None;
    std::chrono::milliseconds m_timeLimit;
};
