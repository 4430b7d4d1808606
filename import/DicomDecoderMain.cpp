// orvane-dicom-decoder [FILE WIDTH HEIGHT BITS-ALLOCATED BITS-STORED REPRESENTATION]
//
// Decodes the pixels of DICOM images whose attributes the caller has checked. It exists
// so that a compressed stream on which GDCM ends the program ends only this process
// (DicomDecoderProcess). Without arguments it answers requests on standard input
// (DicomPixelDecode.h) until that closes; with them it decodes one file to standard
// output and exits 0, or 1 when it cannot. Each image gets ten seconds, a hundred times
// what the largest takes: some malformed JPEG-LS streams keep the decoder going for
// minutes.

#include "import/DicomPixelDecode.h"

#include <gdcmTrace.h>

#include <unistd.h>

#include <charconv>
#include <cstring>

namespace {

constexpr unsigned kSecondsPerImage = 10;

bool Number(const char* text, std::uint32_t& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

bool Plausible(const DicomPixelLayout& layout) {
    return (layout.bitsAllocated == 8 || layout.bitsAllocated == 16 ||
            layout.bitsAllocated == 32) &&
           layout.bitsStored >= 1 && layout.bitsStored <= layout.bitsAllocated &&
           layout.pixelRepresentation <= 1 && layout.width > 0 && layout.height > 0 &&
           layout.width <= 65535 && layout.height <= 65535;
}

std::vector<std::byte> Decode(const std::filesystem::path& file, const DicomPixelLayout& layout) {
    ::alarm(kSecondsPerImage);
    std::vector<std::byte> bytes =
        Plausible(layout) ? DecodeDicomFile(file, layout) : std::vector<std::byte>();
    ::alarm(0);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetError(false);
    if (argc == 1) {
        std::filesystem::path file;
        DicomPixelLayout layout;
        while (ReadDicomRequest(STDIN_FILENO, file, layout)) {
            const std::vector<std::byte> bytes = Decode(file, layout);
            const std::uint8_t decoded = bytes.empty() ? 0 : 1;
            if (!WriteDicomBytes(STDOUT_FILENO, &decoded, 1) ||
                !WriteDicomBytes(STDOUT_FILENO, bytes.data(), bytes.size())) {
                return 1;
            }
        }
        return 0;
    }
    DicomPixelLayout layout;
    if (argc != 7 || !Number(argv[2], layout.width) || !Number(argv[3], layout.height) ||
        !Number(argv[4], layout.bitsAllocated) || !Number(argv[5], layout.bitsStored) ||
        !Number(argv[6], layout.pixelRepresentation)) {
        return 1;
    }
    const std::vector<std::byte> bytes = Decode(argv[1], layout);
    return !bytes.empty() && WriteDicomBytes(STDOUT_FILENO, bytes.data(), bytes.size()) ? 0 : 1;
}
