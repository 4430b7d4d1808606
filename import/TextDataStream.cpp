// Text data: the file is read in 1 MiB pieces and split into words; a word cut by the
// end of a piece is carried over to the next. Each word is parsed by from_chars (the
// C locale's notation, whatever the process's locale), so "1e3", "-0.5" and "nan"
// parse as they do in the writers' C code; NaN and infinities reach the reader, which
// reads them as 0.

#include "import/TextDataStream.h"

#include "renderer/VolumeLoadError.h"
#include "util/DescriptorIo.h"
#include "util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

class TextStream final : public DataStream {
public:
    TextStream(const std::filesystem::path& path, std::uint64_t offset)
        : m_path(path), m_offset(offset) {
        m_fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!m_fd) {
            throw VolumeLoadError(path, QuotedFileName(path) +
                                            " cannot be opened: " + std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(m_fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            throw VolumeLoadError(path, QuotedFileName(path) + " is not a regular file");
        }
    }

    void Read(void* buffer, std::size_t bytes) override {
        auto* out = static_cast<std::byte*>(buffer);
        for (std::size_t i = 0; i < bytes / sizeof(double); ++i) {
            const double value = Next();
            std::memcpy(out + i * sizeof(double), &value, sizeof value);
        }
    }

    void Skip(std::uint64_t bytes) override {
        for (std::uint64_t i = 0; i < bytes / sizeof(double); ++i) {
            Next();
        }
    }

private:
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

    static bool IsSeparator(char c) noexcept {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '\f' ||
               c == '\v';
    }

    // Reads the next piece after what is left of the current one; false at the end.
    bool Refill() {
        m_text.erase(0, m_at);
        m_at = 0;
        const std::size_t kept = m_text.size();
        m_text.resize(kept + kPieceBytes);
        const DescriptorTransfer read =
            ReadFullyAt(m_fd.get(), m_text.data() + kept, kPieceBytes, m_offset);
        if (read.error != 0) {
            throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                              " cannot be read: " + std::strerror(read.error));
        }
        m_text.resize(kept + read.bytes);
        m_offset += read.bytes;
        m_atEnd = read.bytes == 0;
        return read.bytes > 0;
    }

    double Next() {
        // The start of the next word, and its end within what has been read.
        for (;;) {
            while (m_at < m_text.size() && IsSeparator(m_text[m_at])) {
                ++m_at;
            }
            if (m_at < m_text.size() || !Refill()) {
                break;
            }
        }
        if (m_at == m_text.size()) {
            throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                              " ended before all its voxels were read");
        }
        std::size_t end = m_at;
        for (;;) {
            while (end < m_text.size() && !IsSeparator(m_text[end])) {
                ++end;
            }
            if (end < m_text.size() || m_atEnd) {
                break;
            }
            const std::size_t length = end - m_at;
            if (length > 4096) {
                Malformed(m_text.substr(m_at, 40) + "…");
            }
            Refill();
            end = m_at + length;
        }
        const char* first = m_text.data() + m_at;
        const char* last = m_text.data() + end;
        m_at = end;
        if (*first == '+') {
            ++first;
        }
        double value = 0.0;
        const std::from_chars_result parsed = std::from_chars(first, last, value);
        if (parsed.ptr != last || parsed.ec == std::errc::invalid_argument) {
            Malformed(std::string(
                first, std::min<std::size_t>(40, static_cast<std::size_t>(last - first))));
        }
        if (parsed.ec == std::errc::result_out_of_range) {
            // Beyond a double: an infinity, or nearly 0 when the exponent is negative.
            const std::string_view word(first, static_cast<std::size_t>(last - first));
            const std::size_t e = word.find_first_of("eE");
            if (e != std::string_view::npos && e + 1 < word.size() && word[e + 1] == '-') {
                return 0.0;
            }
            return word.front() == '-' ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
        }
        return value;
    }

    [[noreturn]] void Malformed(const std::string& word) const {
        throw VolumeLoadError(m_path, QuotedFileName(m_path) + " has \"" + word +
                                          "\" among its numbers, which is not a number");
    }

    std::filesystem::path m_path;
    UniqueFd m_fd;
    std::uint64_t m_offset;
    std::string m_text;
    std::size_t m_at = 0;
    bool m_atEnd = false;
};

} // namespace

std::unique_ptr<DataStream> OpenTextDataStream(const std::filesystem::path& file,
                                               std::uint64_t offset) {
    return std::make_unique<TextStream>(file, offset);
}
