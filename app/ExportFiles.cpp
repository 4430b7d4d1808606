#include "app/ExportFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <tiffio.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(const QString& path, const QString& problem) {
    throw std::runtime_error(QStringLiteral("\"%1\" cannot be written: %2")
                                 .arg(QDir::toNativeSeparators(path), problem)
                                 .toStdString());
}

// QSaveFile writes to a unique temporary file in the target's folder and renames it
// over the target on commit; a failure or a destructor without commit removes it.
void WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Fail(path, file.errorString());
    }
    if (file.write(bytes) != bytes.size()) {
        const QString problem = file.errorString();
        file.cancelWriting();
        Fail(path, problem);
    }
    if (!file.commit()) {
        Fail(path, file.errorString());
    }
}

// libtiff writes through these into a growing byte array.
struct MemoryTiff {
    QByteArray bytes;
    toff_t position = 0;
};

tsize_t TiffRead(thandle_t, tdata_t, tsize_t) {
    return 0;
}

tsize_t TiffWrite(thandle_t handle, tdata_t data, tsize_t size) {
    auto* out = static_cast<MemoryTiff*>(handle);
    const auto end = static_cast<qsizetype>(out->position) + static_cast<qsizetype>(size);
    if (end > out->bytes.size()) {
        out->bytes.resize(end);
    }
    std::memcpy(out->bytes.data() + out->position, data, static_cast<std::size_t>(size));
    out->position = static_cast<toff_t>(end);
    return size;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* out = static_cast<MemoryTiff*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = out->position;
    } else if (whence == SEEK_END) {
        base = static_cast<toff_t>(out->bytes.size());
    }
    out->position = base + offset;
    return out->position;
}

int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    return static_cast<toff_t>(static_cast<MemoryTiff*>(handle)->bytes.size());
}

int TiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void TiffUnmap(thandle_t, tdata_t, toff_t) {}

} // namespace

void WriteGreyPngFile(const QString& path, std::span<const std::uint8_t> rowsTopFirst, int width,
                      int height) {
    const QImage image(rowsTopFirst.data(), width, height, width, QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        Fail(path, QStringLiteral("the PNG image could not be encoded"));
    }
    WriteWhole(path, bytes);
}

void WriteFloatTiffFile(const QString& path, std::span<const float> rowsTopFirst, int width,
                        int height) {
    MemoryTiff memory;
    TIFF* tiff = TIFFClientOpen("export", "w", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                TiffSize, TiffMap, TiffUnmap);
    if (tiff == nullptr) {
        Fail(path, QStringLiteral("the TIFF image could not be started"));
    }
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) == 1 &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) == 1 &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32) == 1 &&
              TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) == 1 &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height)) == 1;
    for (int row = 0; ok && row < height; ++row) {
        // libtiff takes a non-const buffer but only reads it.
        auto* line = const_cast<float*>(rowsTopFirst.data() + static_cast<std::size_t>(row) *
                                                                  static_cast<std::size_t>(width));
        ok = TIFFWriteScanline(tiff, line, static_cast<std::uint32_t>(row), 0) == 1;
    }
    ok = TIFFFlush(tiff) == 1 && ok;
    TIFFClose(tiff);
    if (!ok) {
        Fail(path, QStringLiteral("the TIFF image could not be encoded"));
    }
    WriteWhole(path, memory.bytes);
}
