/*
 * Writes grey PNG and raw float32 files so that a failed write leaves the requested name as it
 * was. Both writers open an AtomicFile, fill its ".part" file and call Commit last; an exception
 * before that removes the partial file during unwinding. libpng's errors arrive by longjmp and
 * become exceptions here.
 */
#include "cli/ImageOutput.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// Drops the result of fclose, which suits a file being abandoned; Commit closes the file itself
// because it has to know.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Writes into a temporary file beside the target and renames it on success, so a
// failed write never leaves a partial file under the requested name.
class AtomicFile {
public:
    // The temporary file sits in the target's directory, so the rename stays within one file
    // system and replaces the name in one step.
    explicit AtomicFile(std::filesystem::path path)
        : m_path(std::move(path)), m_temp(m_path.string() + ".part") {
        m_file.reset(std::fopen(m_temp.c_str(), "wb"));
        if (!m_file) {
            throw std::runtime_error(Quoted(m_path) +
                                     " cannot be written: " + std::strerror(errno));
        }
    }
    ~AtomicFile() {
        // Commit empties m_file, so a finished file is not touched here.
        if (m_file) {
            m_file.reset();
            std::remove(m_temp.c_str());
        }
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::FILE* get() const { return m_file.get(); }

    void Commit() {
        const bool flushed = std::fflush(m_file.get()) == 0 && !std::ferror(m_file.get());
        // Closed even when the flush failed, and released first so that the destructor does not
        // close it again.
        const bool closed = std::fclose(m_file.release()) == 0;
        if (!flushed || !closed || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            // Saved before std::remove can overwrite errno.
            const int error = errno;
            std::remove(m_temp.c_str());
            throw std::runtime_error(Quoted(m_path) +
                                     " cannot be written: " + std::strerror(error));
        }
    }

private:
    // Must stay declared before m_temp, whose initializer reads it.
    std::filesystem::path m_path;
    std::filesystem::path m_temp;
    FilePtr m_file;
};

} // namespace

void WriteGreyPng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rowsTopFirst,
                  int width, int height) {
    AtomicFile file(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error(Quoted(path) + " cannot be written: out of memory");
    }
    // libpng reports errors by longjmp; nothing with a destructor lives in this frame
    // between here and the end of the write.
    if (setjmp(png_jmpbuf(png))) {
        // An error in the calls below lands here with the struct still allocated.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(Quoted(path) + " cannot be written: the PNG encoder failed");
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        // Needs width * height bytes; the cast keeps the offset from overflowing int.
        png_write_row(png, rowsTopFirst.data() + static_cast<std::size_t>(row) * width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    file.Commit();
}

void WriteFloat32(const std::filesystem::path& path, const std::vector<float>& values) {
    AtomicFile file(path);
    std::vector<std::uint32_t> words(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        if constexpr (std::endian::native == std::endian::big) {
            // Swaps the four bytes: 1.0f is 0x3F800000 and becomes 0x0000803F, which a big-endian
            // machine stores as 00 00 80 3F.
            bits = ((bits & 0xFFu) << 24) | ((bits & 0xFF00u) << 8) | ((bits >> 8) & 0xFF00u) |
                   (bits >> 24);
        }
        words[i] = bits;
    }
    // An empty vector writes 0 of 0 words and still yields an empty file.
    if (std::fwrite(words.data(), sizeof(std::uint32_t), words.size(), file.get()) !=
        words.size()) {
        throw std::runtime_error(Quoted(path) + " cannot be written: " + std::strerror(errno));
    }
    file.Commit();
}
