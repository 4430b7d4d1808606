#include "import/DataStream.h"

#include "renderer/VolumeFile.h"
#include "renderer/VolumeLoadError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A read-only descriptor that is closed once.
class FileHandle {
public:
    explicit FileHandle(const std::filesystem::path& path) : m_path(path) {
        // O_NONBLOCK: a named pipe must not hang the open; regular files ignore it.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0) {
            throw VolumeLoadError(path, QuotedFileName(path) +
                                            " cannot be opened: " + std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(m_fd);
            throw VolumeLoadError(path,
                                  QuotedFileName(path) + (S_ISDIR(info.st_mode)
                                                              ? " is a folder, not a volume file"
                                                              : " is not a regular file"));
        }
        m_size = static_cast<std::uint64_t>(info.st_size);
    }
    ~FileHandle() { ::close(m_fd); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    std::uint64_t Size() const noexcept { return m_size; }

    // Up to `bytes` bytes at `offset`; fewer only at the end of the file.
    std::size_t ReadAt(void* buffer, std::size_t bytes, std::uint64_t offset) {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t got =
                ::pread(m_fd, out + done, bytes - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                                  " cannot be read: " + std::strerror(errno));
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    [[noreturn]] void EndedEarly() const {
        throw VolumeLoadError(m_path,
                              QuotedFileName(m_path) + " ended before all its voxels were read");
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

class RawStream final : public DataStream {
public:
    RawStream(const std::filesystem::path& path, std::uint64_t offset)
        : m_file(path), m_offset(offset) {}

    FileHandle& File() noexcept { return m_file; }

    void Read(void* buffer, std::size_t bytes) override {
        if (m_file.ReadAt(buffer, bytes, m_offset) != bytes) {
            m_file.EndedEarly();
        }
        m_offset += bytes;
    }
    void Skip(std::uint64_t bytes) override { m_offset += bytes; }

private:
    FileHandle m_file;
    std::uint64_t m_offset;
};

// zlib's streaming inflater over a 1 MiB input buffer; the output goes straight into the
// reader's slice buffer.
class GzipStream final : public DataStream {
public:
    GzipStream(const std::filesystem::path& path, std::uint64_t offset)
        : m_path(path), m_file(path), m_offset(offset), m_input(kInputBytes) {
        // 15 + 32: a zlib or gzip wrapper, told apart by its header.
        if (inflateInit2(&m_zstream, 15 + 32) != Z_OK) {
            throw VolumeLoadError(path, QuotedFileName(path) + " cannot be decompressed");
        }
    }
    ~GzipStream() override { inflateEnd(&m_zstream); }

    void Read(void* buffer, std::size_t bytes) override {
        auto* out = static_cast<Bytef*>(buffer);
        while (bytes > 0) {
            const auto step = static_cast<uInt>(std::min<std::size_t>(bytes, 1u << 30));
            Inflate(out, step);
            out += step;
            bytes -= step;
        }
    }

    void Skip(std::uint64_t bytes) override {
        std::vector<Bytef> scratch(
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 16)));
        while (bytes > 0) {
            const auto step = static_cast<uInt>(std::min<std::uint64_t>(bytes, scratch.size()));
            Inflate(scratch.data(), step);
            bytes -= step;
        }
    }

private:
    static constexpr std::size_t kInputBytes = std::size_t{1} << 20;

    void Inflate(Bytef* out, uInt bytes) {
        m_zstream.next_out = out;
        m_zstream.avail_out = bytes;
        while (m_zstream.avail_out > 0) {
            if (m_zstream.avail_in == 0) {
                const std::size_t got = m_file.ReadAt(m_input.data(), m_input.size(), m_offset);
                if (got == 0) {
                    m_file.EndedEarly();
                }
                m_offset += got;
                m_zstream.next_in = m_input.data();
                m_zstream.avail_in = static_cast<uInt>(got);
            }
            const int status = inflate(&m_zstream, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                // Another gzip member may follow (concatenated files are valid gzip).
                if (inflateReset(&m_zstream) != Z_OK) {
                    Corrupt();
                }
                continue;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                Corrupt();
            }
        }
    }

    [[noreturn]] void Corrupt() const {
        throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                          " is damaged: its compressed data cannot be decoded");
    }

    std::filesystem::path m_path;
    FileHandle m_file;
    std::uint64_t m_offset;
    std::vector<Bytef> m_input;
    z_stream m_zstream{};
};

} // namespace

std::unique_ptr<DataStream> OpenDataStream(const std::filesystem::path& file, std::uint64_t offset,
                                           DataCoding coding, std::uint64_t bytesNeeded) {
    if (coding == DataCoding::Gzip) {
        return std::make_unique<GzipStream>(file, offset);
    }
    auto stream = std::make_unique<RawStream>(file, offset);
    const std::uint64_t size = stream->File().Size();
    if (offset > size || size - offset < bytesNeeded) {
        throw VolumeLoadError(
            file, QuotedFileName(file) + " is too short: its voxels need " +
                      FormatCount(static_cast<std::int64_t>(bytesNeeded)) + " bytes from byte " +
                      FormatCount(static_cast<std::int64_t>(offset)) + " on, but the file has " +
                      FormatCount(static_cast<std::int64_t>(size)) + " bytes");
    }
    return stream;
}

bool StartsWithGzipMagic(const std::filesystem::path& file) {
    try {
        FileHandle handle(file);
        unsigned char magic[2] = {};
        return handle.ReadAt(magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    } catch (const VolumeLoadError&) {
        return false;
    }
}

std::string ReadFileStart(const std::filesystem::path& file, std::size_t bytes, DataCoding coding) {
    std::string start(bytes, '\0');
    if (coding == DataCoding::Raw) {
        FileHandle handle(file);
        start.resize(handle.ReadAt(start.data(), bytes, 0));
        return start;
    }
    GzipStream stream(file, 0);
    // Byte by byte would be slow; the headers asked for are a few hundred bytes.
    std::size_t got = 0;
    try {
        for (; got < bytes; ++got) {
            stream.Read(start.data() + got, 1);
        }
    } catch (const VolumeLoadError&) {
        if (got == 0) {
            throw;
        }
    }
    start.resize(got);
    return start;
}
