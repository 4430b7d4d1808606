#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

// `data` compressed by zlib at `level`, as a zlib stream (windowBits 15) or a gzip member
// (15 + 16): the compressed files of the import tests.
inline std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data, int windowBits,
                                         int level = 1) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
