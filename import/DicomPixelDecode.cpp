/*
 * Turns the pixel data of a DICOM file into plain bytes with GDCM. DecodeDicomFile parses the
 * file, finds its pixel element and passes it with the file's own transfer syntax to
 * DecodeDicomPixels, which fills a buffer sized from the caller's layout. Size, depth and sign
 * come from that layout, not from the file's attributes. Failures, GDCM's exceptions included,
 * come back as false or an empty vector.
 */
#include "import/DicomPixelDecode.h"

#include <gdcmBitmap.h>
#include <gdcmDataElement.h>
#include <gdcmReader.h>
#include <gdcmTransferSyntax.h>

bool DecodeDicomPixels(const gdcm::DataElement& pixels, const gdcm::TransferSyntax& syntax,
                       const DicomPixelLayout& layout, std::byte* out) {
    gdcm::Bitmap image;
    image.SetNumberOfDimensions(2);
    image.SetDimension(0, layout.width);
    image.SetDimension(1, layout.height);
    // One sample per pixel, with the high bit just below the stored count: 12 bits stored in 16
    // give high bit 11.
    image.SetPixelFormat(
        gdcm::PixelFormat(1, static_cast<unsigned short>(layout.bitsAllocated),
                          static_cast<unsigned short>(layout.bitsStored),
                          static_cast<unsigned short>(layout.bitsStored - 1),
                          static_cast<unsigned short>(layout.pixelRepresentation)));
    image.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
    image.SetTransferSyntax(syntax);
    image.SetDataElement(pixels);
    // GetBuffer is given no size for `out`, so GDCM's own count must match the caller's first: 512
    // x 512 at 16 bits is 524288 bytes on both sides.
    if (image.GetBufferLength() != layout.Bytes()) {
        return false;
    }
    try {
        return image.GetBuffer(reinterpret_cast<char*>(out));
    } catch (const std::exception&) {
        return false;
    }
}

// Syntaxes outside the JPEG family, uncompressed and RLE among them, take the default and can be
// decoded in the caller's process.
bool NeedsDecodingApart(const gdcm::TransferSyntax& syntax) {
    switch (syntax) {
    case gdcm::TransferSyntax::JPEGBaselineProcess1:
    case gdcm::TransferSyntax::JPEGExtendedProcess2_4:
    case gdcm::TransferSyntax::JPEGLosslessProcess14:
    case gdcm::TransferSyntax::JPEGLosslessProcess14_1:
    case gdcm::TransferSyntax::JPEGLSLossless:
    case gdcm::TransferSyntax::JPEGLSNearLossless:
    case gdcm::TransferSyntax::JPEG2000Lossless:
    case gdcm::TransferSyntax::JPEG2000:
        return true;
    default:
        return false;
    }
}

std::vector<std::byte> DecodeDicomFile(const std::filesystem::path& file,
                                       const DicomPixelLayout& layout) {
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    try {
        if (!reader.Read()) {
            return {};
        }
    } catch (const std::exception&) {
        return {};
    }
    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    const gdcm::Tag pixelData(0x7fe0, 0x0010);
    if (!dataSet.FindDataElement(pixelData)) {
        return {};
    }
    // Allocated at full size up front, as DecodeDicomPixels writes through the bare pointer; a
    // failed decode discards the buffer, so partly written pixels never reach the caller.
    std::vector<std::byte> bytes(layout.Bytes());
    if (!DecodeDicomPixels(dataSet.GetDataElement(pixelData),
                           reader.GetFile().GetHeader().GetDataSetTransferSyntax(), layout,
                           bytes.data())) {
        return {};
    }
    return bytes;
}
