/*
 * Encodes a grid of floats as a TIFF held wholly in memory. EncodeFloatTiff checks its arguments,
 * opens libtiff on a MemoryFile through the callbacks below, sets the tags, writes the rows from
 * the top and hands back the buffer. The callbacks share that one MemoryFile through libtiff's
 * handle, while the error handler stores its message in the same object for the exception text.
 * Tags must be set before the first row, and the TIFF must be closed before the buffer is taken.
 */
#include "output/TiffEncoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// libtiff writes through these procedures into a growing buffer it may seek in and
// read back (it rewrites the directory's offset at the end).
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    // May lie beyond the end of bytes after a seek; the next write then fills the gap with zeros.
    std::size_t position = 0;
    std::string error;
};

MemoryFile& FileOf(thandle_t handle) {
    return *static_cast<MemoryFile*>(handle);
}

// Returns fewer bytes than asked near the end of the buffer and 0 at or past it, as a read from a
// file would.
tmsize_t ReadMemory(thandle_t handle, void* data, tmsize_t size) {
    MemoryFile& file = FileOf(handle);
    const std::size_t available =
        file.position < file.bytes.size() ? file.bytes.size() - file.position : 0;
    const std::size_t count = std::min(available, static_cast<std::size_t>(size));
    std::memcpy(data, file.bytes.data() + file.position, count);
    file.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteMemory(thandle_t handle, void* data, tmsize_t size) {
    MemoryFile& file = FileOf(handle);
    const auto count = static_cast<std::size_t>(size);
    try {
        // Grows the buffer only when the write passes its end. With 100 bytes held, 8 bytes at
        // position 4 overwrite in place, while 8 bytes at position 96 extend it to 104.
        if (file.position + count > file.bytes.size()) {
            file.bytes.resize(file.position + count);
        }
    } catch (const std::bad_alloc&) {
        return -1; // libtiff reports the short write
    }
    std::memcpy(file.bytes.data() + file.position, data, count);
    file.position += count;
    return size;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = FileOf(handle);
    const auto base = whence == SEEK_CUR   ? file.position
                      : whence == SEEK_END ? file.bytes.size()
                                           : std::size_t{0};
    // toff_t is unsigned, so a negative offset arrives as a huge number and the sum wraps back:
    // with a 64-bit size_t, -10 from a base of 100 gives 90.
    file.position = base + static_cast<std::size_t>(offset);
    return file.position;
}

// There is nothing to release, because the buffer belongs to EncodeFloatTiff and must outlive the
// TIFF handle.
int CloseMemory(thandle_t) {
    return 0;
}

toff_t SizeOfMemory(thandle_t handle) {
    return FileOf(handle).bytes.size();
}

// Returning 0 says that the file cannot be mapped, so libtiff uses the read procedure instead.
int NoMapping(thandle_t, void**, toff_t*) {
    return 0;
}

void NoUnmapping(thandle_t, void*, toff_t) {}

// Keeps the first error for our message instead of printing it; warnings are dropped.
int OnTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& error = *static_cast<std::string*>(user);
    // Later errors are often consequences of the first, so only the first is kept, cut to 299
    // characters by the buffer.
    if (error.empty()) {
        char text[300];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral" // libtiff's own format
        std::vsnprintf(text, sizeof text, format, arguments);
#pragma GCC diagnostic pop
        error = text;
    }
    // A nonzero result tells libtiff that the message has been dealt with, so its global handler
    // is not called as well.
    return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

std::vector<std::uint8_t> EncodeFloatTiff(std::span<const float> valuesTopFirst, int width,
                                          int height, const std::string& description,
                                          const std::string& software,
                                          std::optional<double> pixelMillimetres) {
    // The sides are widened before they are multiplied, since 50000 x 50000 is already more than a
    // 32-bit int holds. The sign test comes first, because a negative side would turn into a huge
    // size.
    if (width < 1 || height < 1 ||
        valuesTopFirst.size() !=
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("a TIFF needs width x height values");
    }
    // Written as a negated comparison so that NaN, which is not above 0, is refused too.
    if (pixelMillimetres && !(*pixelMillimetres > 0.0 && std::isfinite(*pixelMillimetres))) {
        throw std::invalid_argument("a TIFF pixel size must be above 0");
    }
    // Declared before the options and the TIFF so that it is destroyed after them; closing the
    // TIFF can still call the procedures that use it.
    MemoryFile file;
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw std::bad_alloc();
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &file.error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, nullptr);
    auto fail = [&file]() {
        return std::runtime_error("the TIFF encoder failed" +
                                  (file.error.empty() ? std::string() : ": " + file.error));
    };
    {
        const std::unique_ptr<TIFF, TiffClose> tiff(
            TIFFClientOpenExt("memory", "w", &file, ReadMemory, WriteMemory, SeekMemory,
                              CloseMemory, SizeOfMemory, NoMapping, NoUnmapping, options.get()));
        if (!tiff) {
            throw fail();
        }
        TIFF* t = tiff.get();
        // The chain stops at the first field that libtiff refuses. The strip size comes last
        // because its default is worked out from the width and sample format set before it.
        bool good = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) == 1 &&
                    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) == 1 &&
                    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
                    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32) == 1 &&
                    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) == 1 &&
                    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
                    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
                    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
                    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)) == 1;
        if (good && !description.empty()) {
            good = TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description.c_str()) == 1;
        }
        if (good && !software.empty()) {
            good = TIFFSetField(t, TIFFTAG_SOFTWARE, software.c_str()) == 1;
        }
        if (good && pixelMillimetres) {
            // There are 10 millimetres in a centimetre, so a pixel of 0.5 mm gives 20 pixels per
            // centimetre.
            const auto perCentimetre = static_cast<float>(10.0 / *pixelMillimetres);
            good = TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) == 1 &&
                   TIFFSetField(t, TIFFTAG_XRESOLUTION, perCentimetre) == 1 &&
                   TIFFSetField(t, TIFFTAG_YRESOLUTION, perCentimetre) == 1;
        }
        // One row of scratch space, reused for each line, keeps the caller's values unchanged.
        std::vector<float> row(static_cast<std::size_t>(width));
        for (int y = 0; good && y < height; ++y) {
            // TIFFWriteScanline may swap the bytes of its buffer in place.
            const auto first = valuesTopFirst.begin() + static_cast<std::ptrdiff_t>(y) * width;
            std::copy(first, first + width, row.begin());
            good = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
        }
        // Flushing here lets a failed write be reported, since TIFFClose returns no result.
        if (!good || TIFFFlush(t) != 1) {
            throw fail();
        }
    }
    // The scope above has closed the TIFF, so the buffer has its final contents. The explicit move
    // is needed because a member of a local variable would otherwise be copied.
    return std::move(file.bytes);
}
