#pragma once

// Where a reader's voxel bytes come from: a stretch of a file read in order, either as
// it is or through a gzip/zlib inflater, with only a bounded buffer held. The readers
// ask for one slice at a time, so a 512³ volume is never held twice.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

enum class DataCoding { Raw, Gzip };

class DataStream {
public:
    DataStream() = default;
    virtual ~DataStream() = default;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    // Reads exactly `bytes` bytes. Throws VolumeLoadError naming the file when it ends
    // early, cannot be read or (compressed) is corrupt.
    virtual void Read(void* buffer, std::size_t bytes) = 0;
    // Skips `bytes` bytes of the (decoded) stream; throws as Read does.
    virtual void Skip(std::uint64_t bytes) = 0;
    // Called once the reader has what it needs, with the number of bytes that the file
    // still holds by its header (further volumes, say): a compressed stream is decoded
    // to its end, so that its checksum and length are checked. Only so much is decoded
    // (and a little more), so that a stream longer than its header says costs no more
    // than a true one; such a tail goes unchecked. Throws VolumeLoadError naming the
    // file when the stream is damaged or ends early. Raw data has nothing to check.
    virtual void Finish(std::uint64_t bytesLeft) { static_cast<void>(bytesLeft); }
};

// The bytes of `file` from `offset` on, decoded by `coding` (Gzip accepts the gzip and
// zlib wrappers and concatenated gzip members). For Raw, requires `bytesNeeded` bytes
// after `offset` and throws VolumeLoadError naming the file when the file is shorter,
// is not a regular file or cannot be opened.
std::unique_ptr<DataStream> OpenDataStream(const std::filesystem::path& file, std::uint64_t offset,
                                           DataCoding coding, std::uint64_t bytesNeeded);

// True when the first bytes of `file` are a gzip member's magic number; false also when
// it cannot be read.
bool StartsWithGzipMagic(const std::filesystem::path& file);

// Up to `bytes` decoded bytes from the start of `file` (gzip-decoded when `coding` says
// so); fewer when the file is shorter. Throws VolumeLoadError when it cannot be read.
std::string ReadFileStart(const std::filesystem::path& file, std::size_t bytes, DataCoding coding);
