// orvane-dicom-decoder FILE WIDTH HEIGHT BITS-ALLOCATED BITS-STORED REPRESENTATION
//
// Decodes the pixels of one DICOM image whose attributes the caller has checked and
// writes them to standard output. It exists so that a compressed stream on which GDCM
// ends the program ends only this process (DecodeDicomFileApart). Exits 0 when every
// byte was written, 1 otherwise. It gives up after ten seconds, a hundred times what the
// largest image takes: some malformed JPEG-LS streams keep the decoder going for minutes.

#include "import/DicomPixelDecode.h"

#include <gdcmReader.h>
#include <gdcmTrace.h>

#include <unistd.h>

#include <charconv>
#include <cstring>

namespace {

bool Number(const char* text, std::uint32_t& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

bool WriteAll(const std::byte* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes, size);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::alarm(10);
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetError(false);
    DicomPixelLayout layout;
    if (argc != 7 || !Number(argv[2], layout.width) || !Number(argv[3], layout.height) ||
        !Number(argv[4], layout.bitsAllocated) || !Number(argv[5], layout.bitsStored) ||
        !Number(argv[6], layout.pixelRepresentation) ||
        (layout.bitsAllocated != 8 && layout.bitsAllocated != 16 && layout.bitsAllocated != 32) ||
        layout.bitsStored < 1 || layout.bitsStored > layout.bitsAllocated ||
        layout.pixelRepresentation > 1) {
        return 1;
    }
    gdcm::Reader reader;
    reader.SetFileName(argv[1]);
    if (!reader.Read()) {
        return 1;
    }
    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    const gdcm::Tag pixelData(0x7fe0, 0x0010);
    if (!dataSet.FindDataElement(pixelData)) {
        return 1;
    }
    std::vector<std::byte> bytes(layout.Bytes());
    if (!DecodeDicomPixels(dataSet.GetDataElement(pixelData),
                           reader.GetFile().GetHeader().GetDataSetTransferSyntax(), layout,
                           bytes.data())) {
        return 1;
    }
    return WriteAll(bytes.data(), bytes.size()) ? 0 : 1;
}
