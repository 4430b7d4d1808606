// libtiff writes through client procedures into a byte vector: encoding never
// touches the disk, and the output set writes the bytes all or nothing.
#include "app/TiffEncoder.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The state behind libtiff's handle: Write and Seek share `position`, which a seek can leave
// beyond the end of `bytes`.
struct MemoryTiff {
    std::vector<std::uint8_t> bytes;
    toff_t position = 0;
};

tsize_t Read(thandle_t, tdata_t, tsize_t) {
    return 0;
}

tsize_t Write(thandle_t handle, tdata_t data, tsize_t size) {
    auto* out = static_cast<MemoryTiff*>(handle);
    const std::size_t end =
        static_cast<std::size_t>(out->position) + static_cast<std::size_t>(size);
    // Grows only past the end, so going back to rewrite earlier bytes keeps the length. With 10
    // bytes and position 8, a write of 4 ends at 12 and adds 2; a gap left by a seek is filled
    // with zeros.
    if (end > out->bytes.size()) {
        out->bytes.resize(end);
    }
    std::memcpy(out->bytes.data() + out->position, data, static_cast<std::size_t>(size));
    out->position = end;
    return size;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* out = static_cast<MemoryTiff*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = out->position;
    } else if (whence == SEEK_END) {
        base = out->bytes.size();
    }
    // toff_t is unsigned, so a negative offset wraps in the sum and still lands right: 100 plus -8
    // gives 92.
    out->position = base + offset;
    return out->position;
}

// Nothing to free: the bytes belong to the encoder's local and are still needed after TIFFClose.
int Close(thandle_t) {
    return 0;
}

toff_t Size(thandle_t handle) {
    return static_cast<MemoryTiff*>(handle)->bytes.size();
}

int Map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void Unmap(thandle_t, tdata_t, toff_t) {}

} // namespace

std::vector<std::uint8_t> EncodeFloatTiff(std::span<const float> rowsTopFirst, int width,
                                          int height) {
    // Signs come first, since -1 by -1 cast to std::size_t would multiply to 1 and match a single
    // value.
    if (width < 1 || height < 1 ||
        rowsTopFirst.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("a float TIFF needs width x height values");
    }
    MemoryTiff memory;
    TIFF* tiff = TIFFClientOpen("image", "w", &memory, Read, Write, Seek, Close, Size, Map, Unmap);
    if (tiff == nullptr) {
        throw std::runtime_error("the TIFF encoder could not start");
    }
    const auto columns = static_cast<std::uint32_t>(width);
    const auto rows = static_cast<std::uint32_t>(height);
    // Stops at the first tag refused, which also skips the rows.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, columns) == 1 &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows) == 1 &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32) == 1 &&
              TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) == 1 &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows) == 1;
    for (std::uint32_t row = 0; ok && row < rows; ++row) {
        // libtiff takes a non-const buffer for scanlines but only reads it.
        auto* line =
            const_cast<float*>(rowsTopFirst.data() + static_cast<std::size_t>(row) * columns);
        ok = TIFFWriteScanline(tiff, line, row, 0) == 1;
    }
    // Left of the &&, so it runs even after a failure; TIFFClose returns nothing, so a late write
    // error has to show here.
    ok = TIFFFlush(tiff) == 1 && ok;
    // Closed before the throw, which would leak the handle, and before the bytes are moved, as
    // closing can still write.
    TIFFClose(tiff);
    if (!ok) {
        throw std::runtime_error("the TIFF encoder failed");
    }
    // A member of a local is not moved on return by itself; without std::move the bytes would be
    // copied.
    return std::move(memory.bytes);
}
