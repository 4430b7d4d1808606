/*
 * Builds PNG and raw float32 files as byte vectors. EncodeGreyPng checks all its arguments first,
 * then creates the libpng structures, lets WritePng make the calls that can fail, and destroys the
 * structures before it reports success or failure. The callbacks reach the output vector and the
 * error text through one PngContext, registered both as libpng's error pointer and as its write
 * pointer. A libpng error travels by longjmp to WritePng, comes back as false and only then
 * becomes a C++ exception.
 */
#include "output/ImageEncoders.h"

#include <png.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// What the libpng callbacks share with the encoder. Only trivially destructible
// members are touched between setjmp and longjmp.
struct PngContext {
    // Borrowed from EncodeGreyPng, whose vector outlives the libpng structures.
    std::vector<std::uint8_t>* bytes = nullptr;
    char message[200] = {};
};

// libpng's errors end the encode through its longjmp; the message is kept for our
// one line instead of being printed.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    // At most 199 characters are copied into the zeroed array, so the last byte stays 0 and a
    // longer message is cut but still terminated.
    std::strncpy(context->message, message != nullptr ? message : "unknown error",
                 sizeof context->message - 1);
    png_longjmp(png, 1);
}

// Warnings (none are expected for a plain greyscale image) do not fail the encode and
// would only add lines of their own.
void OnPngWarning(png_structp, png_const_charp) {}

// Called by libpng with each piece of the file as it is produced; the pieces are appended in
// order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    try {
        context->bytes->insert(context->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory"); // no C++ exception may cross libpng's frames
    }
}

// The bytes are already in memory. Passing null instead would make libpng install its stdio flush,
// which takes the write pointer for a FILE*.
void NoFlush(png_structp) {}

bool IsPlainAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

void CheckKeyword(const std::string& keyword) {
    // The emptiness test comes first because front() and back() need at least one character.
    bool good = !keyword.empty() && keyword.size() <= 79 && keyword.front() != ' ' &&
                keyword.back() != ' ' && keyword.find("  ") == std::string::npos;
    for (const char c : keyword) {
        good = good && c >= ' ' && c <= '~';
    }
    if (!good) {
        throw std::invalid_argument("\"" + keyword + "\" is not a valid PNG text keyword");
    }
}

// The libpng calls; returns false when libpng reported an error. Nothing with a
// destructor lives in this frame, because libpng leaves it by longjmp.
bool WritePng(png_structp png, png_infop info, PngContext& context,
              std::span<const std::uint8_t> rows, int width, int height, png_text* text,
              int textCount, png_uint_32 pixelsPerMetre) {
    // setjmp returns 0 when first called, and non-zero when OnPngError jumps back here. It must
    // run before the other libpng calls, since an error in any of them needs this frame as its
    // landing place.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &context, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (textCount > 0) {
        png_set_text(png, info, text, textCount);
    }
    if (pixelsPerMetre > 0) {
        png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        // The offset is computed in size_t: row 49999 of an image 50000 wide starts at 2499950000,
        // too large for an int.
        png_write_row(png, rows.data() + static_cast<std::size_t>(row) * width);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeGreyPng(std::span<const std::uint8_t> rowsTopFirst, int width,
                                        int height, const std::vector<PngText>& text,
                                        std::optional<double> pixelMillimetres) {
    // The sign tests come first, so a negative extent is refused before the casts could turn it
    // into a huge size.
    if (width < 1 || height < 1 ||
        rowsTopFirst.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("a greyscale PNG needs width x height pixels");
    }
    png_uint_32 pixelsPerMetre = 0;
    if (pixelMillimetres) {
        // pHYs holds a whole number of pixels per metre, at least 1 and below 2^31.
        const double perMetre = std::round(1000.0 / *pixelMillimetres);
        // Written as negated comparisons so that NaN, which fails every comparison, is refused
        // too. A pixel of 0.25 mm gives round(1000 / 0.25) = 4000 pixels per metre.
        if (!(*pixelMillimetres > 0.0) || !(perMetre >= 1.0 && perMetre < 2147483648.0)) {
            throw std::invalid_argument("a PNG pixel size must lie between 0.5 um and 2 km");
        }
        pixelsPerMetre = static_cast<png_uint_32>(perMetre);
    }
    // The entries start zeroed, so fields not set below, such as the language of an iTXt chunk,
    // stay null.
    std::vector<png_text> chunks(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        CheckKeyword(text[i].keyword);
        chunks[i].compression =
            IsPlainAscii(text[i].text) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        // png_text wants non-const pointers. They point into `text`, which must stay unchanged
        // until WritePng has returned.
        chunks[i].key = const_cast<char*>(text[i].keyword.c_str());
        chunks[i].text = const_cast<char*>(text[i].text.c_str());
        chunks[i].text_length = text[i].text.size();
    }
    if (chunks.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::invalid_argument("too many PNG text chunks");
    }

    std::vector<std::uint8_t> bytes;
    PngContext context;
    context.bytes = &bytes;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failures, as `info` is also null when `png` could not be created; destroying a
    // null `png` does nothing.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("the PNG encoder is out of memory");
    }
    const bool written = WritePng(png, info, context, rowsTopFirst, width, height, chunks.data(),
                                  static_cast<int>(chunks.size()), pixelsPerMetre);
    // Done before the result is looked at, so both structures are freed on either path.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw std::runtime_error(std::string("the PNG encoder failed: ") + context.message);
    }
    return bytes;
}

std::vector<std::uint8_t> EncodeFloat32(std::span<const float> values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Shifting the bit pattern gives the same byte order on any machine: 1.0f is 0x3F800000
        // and is stored as 00 00 80 3F.
        const auto bits = std::bit_cast<std::uint32_t>(values[i]);
        for (int byte = 0; byte < 4; ++byte) {
            bytes[4 * i + static_cast<std::size_t>(byte)] =
                static_cast<std::uint8_t>(bits >> (8 * byte));
        }
    }
    return bytes;
}
