// compress-dicom IN OUT TRANSFER-SYNTAX-UID
//
// Writes IN again as OUT with its pixels in another transfer syntax (JPEG lossless,
// JPEG-LS and the like), through GDCM's encoders: pydicom, which writes the other test
// files, has no JPEG encoder. Used for test volumes and fuzz seeds only.

#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageReader.h>
#include <gdcmImageWriter.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: compress-dicom IN OUT TRANSFER-SYNTAX-UID\n");
        return 2;
    }
    gdcm::ImageReader reader;
    reader.SetFileName(argv[1]);
    if (!reader.Read()) {
        std::fprintf(stderr, "compress-dicom: cannot read %s\n", argv[1]);
        return 1;
    }
    const gdcm::TransferSyntax syntax = gdcm::TransferSyntax::GetTSType(argv[3]);
    if (syntax == gdcm::TransferSyntax::TS_END) {
        std::fprintf(stderr, "compress-dicom: unknown transfer syntax %s\n", argv[3]);
        return 2;
    }
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(syntax);
    change.SetInput(reader.GetImage());
    if (!change.Change()) {
        std::fprintf(stderr, "compress-dicom: cannot encode %s as %s\n", argv[1], argv[3]);
        return 1;
    }
    gdcm::ImageWriter writer;
    writer.SetFileName(argv[2]);
    writer.SetFile(reader.GetFile());
    writer.SetImage(change.GetOutput());
    if (!writer.Write()) {
        std::fprintf(stderr, "compress-dicom: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
