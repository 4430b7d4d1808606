#include "import/DataStream.h"

#include "renderer/VolumeLoadError.h"
#include "util/DescriptorIo.h"
#include "util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A regular file open for reading.
class FileHandle {
public:
    explicit FileHandle(const std::filesystem::path& path) : m_path(path) {
        // O_NONBLOCK: a named pipe must not hang the open; regular files ignore it.
        m_fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!m_fd) {
            throw VolumeLoadError(path, QuotedFileName(path) +
                                            " cannot be opened: " + std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(m_fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            throw VolumeLoadError(path,
                                  QuotedFileName(path) + (S_ISDIR(info.st_mode)
                                                              ? " is a folder, not a volume file"
                                                              : " is not a regular file"));
        }
        m_size = static_cast<std::uint64_t>(info.st_size);
    }

    std::uint64_t Size() const noexcept { return m_size; }

    // Up to `bytes` bytes at `offset`; fewer only at the end of the file.
    std::size_t ReadAt(void* buffer, std::size_t bytes, std::uint64_t offset) {
        const DescriptorTransfer read = ReadFullyAt(m_fd.get(), buffer, bytes, offset);
        if (read.error != 0) {
            throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                              " cannot be read: " + std::strerror(read.error));
        }
        return read.bytes;
    }

    [[noreturn]] void EndedEarly() const {
        throw VolumeLoadError(m_path,
                              QuotedFileName(m_path) + " ended before all its voxels were read");
    }

private:
    std::filesystem::path m_path;
    UniqueFd m_fd;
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

// ISA-L's streaming inflater over a 1 MiB input buffer; the output goes straight into
// the reader's slice buffer. It decodes twice as fast as zlib and as fast as
// libdeflate's whole-buffer decoder, without holding the whole volume (see the
// benchmarks).
class GzipStream final : public DataStream {
public:
    GzipStream(const std::filesystem::path& path, std::uint64_t offset)
        : m_path(path), m_file(path), m_offset(offset), m_input(kInputBytes),
          m_state(std::make_unique<inflate_state>()) {
        isal_inflate_init(m_state.get());
        Refill();
        // A gzip member starts with its magic number; anything else is taken as zlib.
        m_wrapper = m_state->avail_in >= 2 && m_input[0] == 0x1f && m_input[1] == 0x8b ? ISAL_GZIP
                                                                                       : ISAL_ZLIB;
        m_state->crc_flag = m_wrapper;
    }

    void Read(void* buffer, std::size_t bytes) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        while (bytes > 0) {
            const auto step = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, 1u << 30));
            Inflate(out, step);
            out += step;
            bytes -= step;
        }
    }

    void Skip(std::uint64_t bytes) override {
        std::vector<std::uint8_t> scratch(
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 16)));
        while (bytes > 0) {
            const auto step =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, scratch.size()));
            Inflate(scratch.data(), step);
            bytes -= step;
        }
    }

private:
    static constexpr std::size_t kInputBytes = std::size_t{1} << 20;

    // Fills the input buffer from the file; false at the end of the file.
    bool Refill() {
        const std::size_t got = m_file.ReadAt(m_input.data(), m_input.size(), m_offset);
        m_offset += got;
        m_state->next_in = m_input.data();
        m_state->avail_in = static_cast<std::uint32_t>(got);
        return got > 0;
    }

    // Decodes `bytes` bytes into `out`. At the end of the data, throws when `mayEndEarly`
    // is false and otherwise returns how many were decoded.
    std::size_t Inflate(std::uint8_t* out, std::uint32_t bytes, bool mayEndEarly = false) {
        inflate_state& state = *m_state;
        state.next_out = out;
        state.avail_out = bytes;
        bool atEnd = false;
        while (state.avail_out > 0) {
            if (state.avail_in == 0) {
                atEnd = !Refill();
            }
            if (state.block_state == ISAL_BLOCK_FINISH) {
                // Another gzip member may follow (concatenated files are valid gzip);
                // anything else after a member is ignored, as gzip itself does.
                if (atEnd || !NextMemberFollows()) {
                    m_ended = true;
                    break;
                }
                std::uint8_t* nextIn = state.next_in;
                const std::uint32_t availIn = state.avail_in;
                std::uint8_t* nextOut = state.next_out;
                const std::uint32_t availOut = state.avail_out;
                isal_inflate_reset(&state);
                state.crc_flag = m_wrapper;
                state.next_in = nextIn;
                state.avail_in = availIn;
                state.next_out = nextOut;
                state.avail_out = availOut;
            }
            const std::uint32_t inBefore = state.avail_in;
            const std::uint32_t outBefore = state.avail_out;
            if (isal_inflate(&state) < 0) {
                Corrupt();
            }
            // Decoded output can still be pending when the input has run out.
            if (state.avail_in == inBefore && state.avail_out == outBefore &&
                state.block_state != ISAL_BLOCK_FINISH) {
                if (!atEnd) {
                    Corrupt();
                }
                break;
            }
        }
        if (state.avail_out > 0 && !mayEndEarly) {
            m_file.EndedEarly();
        }
        return bytes - state.avail_out;
    }

    // True when the input holds the start of another gzip member; tops the input
    // buffer up first when the magic number straddles its end.
    bool NextMemberFollows() {
        inflate_state& state = *m_state;
        if (m_wrapper != ISAL_GZIP) {
            return false;
        }
        if (state.avail_in < 2) {
            const std::uint32_t kept = state.avail_in;
            std::memmove(m_input.data(), state.next_in, kept);
            const std::size_t got =
                m_file.ReadAt(m_input.data() + kept, m_input.size() - kept, m_offset);
            m_offset += got;
            state.next_in = m_input.data();
            state.avail_in = static_cast<std::uint32_t>(kept + got);
        }
        return state.avail_in >= 2 && state.next_in[0] == 0x1f && state.next_in[1] == 0x8b;
    }

public:
    // Up to `bytes` decoded bytes; fewer only at the end of the data.
    std::size_t ReadUpTo(void* buffer, std::uint32_t bytes) {
        return Inflate(static_cast<std::uint8_t*>(buffer), bytes, true);
    }

    // True once the data have ended where a member (or the zlib stream) ends, its
    // checksum and length checked; false while data remain and when they were cut.
    bool Ended() const noexcept { return m_ended; }

    [[noreturn]] void Truncated() const {
        throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                          " is damaged: its compressed data end early");
    }

private:
    [[noreturn]] void Corrupt() const {
        throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                          " is damaged: its compressed data cannot be decoded");
    }

    std::filesystem::path m_path;
    FileHandle m_file;
    std::uint64_t m_offset;
    std::vector<std::uint8_t> m_input;
    std::unique_ptr<inflate_state> m_state;
    std::uint32_t m_wrapper = ISAL_GZIP;
    bool m_ended = false;
};

// A GzipStream decoded ahead on a thread of its own into a ring of four 1 MiB blocks,
// so that inflating (single-threaded by nature) overlaps the renderer's work on the
// slices already read. An error, or the end of the data, is handed on when the reader
// reaches it, not before.
class PrefetchedGzipStream final : public DataStream {
public:
    PrefetchedGzipStream(const std::filesystem::path& path, std::uint64_t offset)
        : m_path(path), m_gzip(path, offset) {
        for (Block& block : m_blocks) {
            block.bytes.resize(kBlockBytes);
        }
        m_worker = std::thread([this] { Produce(); });
    }
    ~PrefetchedGzipStream() override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }

    void Read(void* buffer, std::size_t bytes) override {
        Consume(static_cast<std::uint8_t*>(buffer), bytes, false);
    }
    void Skip(std::uint64_t bytes) override { Consume(nullptr, bytes, false); }

    void Finish(std::uint64_t bytesLeft) override {
        const std::uint64_t most = bytesLeft + kBlockBytes;
        if (Consume(nullptr, most, true) == most) {
            return; // longer than the header says: the tail is not decoded
        }
        // The worker published the last block after it saw the end.
        if (!m_gzip.Ended()) {
            m_gzip.Truncated();
        }
    }

private:
    static constexpr std::size_t kBlocks = 4;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    struct Block {
        std::vector<std::uint8_t> bytes;
        std::size_t size = 0;
        std::exception_ptr error;
    };

    void Produce() {
        for (std::uint64_t index = 0;; ++index) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || index < m_reading + kBlocks; });
                if (m_stop) {
                    return;
                }
            }
            Block& block = m_blocks[index % kBlocks];
            try {
                block.size = m_gzip.ReadUpTo(block.bytes.data(), kBlockBytes);
            } catch (...) {
                block.size = 0;
                block.error = std::current_exception();
            }
            const bool last = block.error != nullptr || block.size < kBlockBytes;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_filled = index + 1;
            }
            m_changed.notify_all();
            if (last) {
                return;
            }
        }
    }

    // Copies `bytes` bytes to `out` (or drops them when it is null); how many there
    // were. At the end of the data, throws unless `mayEnd`.
    std::uint64_t Consume(std::uint8_t* out, std::uint64_t bytes, bool mayEnd) {
        const std::uint64_t wanted = bytes;
        while (bytes > 0) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_filled > m_reading; });
            }
            const Block& block = m_blocks[m_reading % kBlocks];
            if (m_offset == block.size) {
                if (block.error) {
                    std::rethrow_exception(block.error);
                }
                if (block.size < kBlockBytes) {
                    if (mayEnd) {
                        return wanted - bytes;
                    }
                    throw VolumeLoadError(m_path, QuotedFileName(m_path) +
                                                      " ended before all its voxels were read");
                }
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_reading;
                }
                m_changed.notify_all();
                m_offset = 0;
                continue;
            }
            const auto step =
                static_cast<std::size_t>(std::min<std::uint64_t>(bytes, block.size - m_offset));
            if (out != nullptr) {
                std::memcpy(out, block.bytes.data() + m_offset, step);
                out += step;
            }
            m_offset += step;
            bytes -= step;
        }
        return wanted;
    }

    std::filesystem::path m_path;
    GzipStream m_gzip;
    Block m_blocks[kBlocks];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::uint64_t m_filled = 0;  // blocks the worker has finished
    std::uint64_t m_reading = 0; // the block the reader is in; only the reader changes it
    std::size_t m_offset = 0;    // the reader's place in that block
    std::thread m_worker;
};

} // namespace

std::unique_ptr<DataStream> OpenDataStream(const std::filesystem::path& file, std::uint64_t offset,
                                           DataCoding coding, std::uint64_t bytesNeeded) {
    if (coding == DataCoding::Gzip) {
        return std::make_unique<PrefetchedGzipStream>(file, offset);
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
    start.resize(stream.ReadUpTo(start.data(), static_cast<std::uint32_t>(bytes)));
    return start;
}
