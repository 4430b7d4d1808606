// The decoded data stream against zlib's own writer: several megabytes (more than the
// read-ahead holds) in two concatenated gzip members and as one zlib stream, read back
// in uneven pieces and skips; a cut member ends the stream with its message only where
// the bytes run out, a damaged one where the damage is.

#include "tests/import/Deflate.h"
#include "import/DataStream.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compressible but not trivially: a random walk of small steps.
Bytes Data(std::size_t size) {
    std::mt19937 random(5);
    Bytes data(size);
    std::uint8_t value = 0;
    for (std::uint8_t& byte : data) {
        value = static_cast<std::uint8_t>(value + random() % 5);
        byte = value;
    }
    return data;
}

constexpr std::size_t kSize = (std::size_t{11} << 20) + 12345;

// Reads `data.size()` bytes in pieces of growing size, skipping every fourth piece.
void ExpectReadsBack(DataStream& stream, const Bytes& data) {
    std::size_t at = 0;
    Bytes piece;
    for (std::size_t n = 1; at < data.size(); ++n) {
        const std::size_t step = std::min(data.size() - at, n * n * 97);
        if (n % 4 == 0) {
            stream.Skip(step);
        } else {
            piece.resize(step);
            stream.Read(piece.data(), step);
            ASSERT_TRUE(std::equal(piece.begin(), piece.end(),
                                   data.begin() + static_cast<std::ptrdiff_t>(at)))
                << "at byte " << at;
        }
        at += step;
    }
}

TEST(DataStreamTest, TwoGzipMembersReadBackInPieces) {
    TempDir dir;
    const Bytes data = Data(kSize);
    const Bytes first(data.begin(), data.begin() + 3000000);
    const Bytes second(data.begin() + 3000000, data.end());
    Bytes file = Deflate(first, 15 + 16);
    const Bytes more = Deflate(second, 15 + 16);
    file.insert(file.end(), more.begin(), more.end());
    WriteBytes(dir / "two.gz", file);
    const auto stream = OpenDataStream(dir / "two.gz", 0, DataCoding::Gzip, data.size());
    ExpectReadsBack(*stream, data);
}

TEST(DataStreamTest, AZlibStreamAfterAHeaderReadsBack) {
    TempDir dir;
    const Bytes data = Data(kSize);
    Bytes file = {'h', 'e', 'a', 'd'};
    const Bytes packed = Deflate(data, 15);
    file.insert(file.end(), packed.begin(), packed.end());
    WriteBytes(dir / "z.raw", file);
    const auto stream = OpenDataStream(dir / "z.raw", 4, DataCoding::Gzip, data.size());
    ExpectReadsBack(*stream, data);
}

TEST(DataStreamTest, ACutMemberEndsWhereItsBytesRunOut) {
    TempDir dir;
    const Bytes data = Data(kSize);
    Bytes file = Deflate(data, 15 + 16);
    file.resize(file.size() / 2);
    WriteBytes(dir / "cut.gz", file);
    const auto stream = OpenDataStream(dir / "cut.gz", 0, DataCoding::Gzip, data.size());
    Bytes start(1 << 20);
    stream->Read(start.data(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), data.begin()));
    Bytes rest(data.size() - start.size());
    try {
        stream->Read(rest.data(), rest.size());
        ADD_FAILURE() << "the cut member was read to its end";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), "\"cut.gz\" ended before all its voxels were read");
    }
}

TEST(DataStreamTest, DamageIsReportedWhereItIs) {
    TempDir dir;
    const Bytes data = Data(kSize);
    Bytes file = Deflate(data, 15 + 16);
    for (std::size_t i = file.size() * 3 / 4; i < file.size() * 3 / 4 + 64; ++i) {
        file[i] = 0xff;
    }
    WriteBytes(dir / "damaged.gz", file);
    const auto stream = OpenDataStream(dir / "damaged.gz", 0, DataCoding::Gzip, data.size());
    Bytes start(data.size() / 2);
    stream->Read(start.data(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), data.begin()));
    Bytes rest(data.size() - start.size());
    try {
        stream->Read(rest.data(), rest.size());
        ADD_FAILURE() << "the damaged member was read to its end";
    } catch (const VolumeLoadError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message == "\"damaged.gz\" is damaged: its compressed data cannot be decoded" ||
                    message == "\"damaged.gz\" ended before all its voxels were read")
            << message;
    }
}

// After the bytes a reader needs, Finish decodes what the header says is left and the
// stream's end: gzip's checksum and length and zlib's checksum are checked there, a
// stream cut before its end is named, data after a member are ignored as gzip ignores
// them, and a stream far longer than the header says is not decoded to its end.
struct FinishCase {
    const char* label;
    int windowBits;                     // 15 + 16: gzip; 15: zlib
    std::size_t needed;                 // bytes read before Finish
    std::function<void(Bytes&)> change; // applied to the compressed file
    const char* message;                // empty: Finish passes
};

void PrintTo(const FinishCase& c, std::ostream* out) {
    *out << c.label;
}

void FlipFromEnd(Bytes& file, std::size_t back) {
    file[file.size() - back] ^= 0x04;
}

const FinishCase kFinishCases[] = {
    {"GzipWhole", 15 + 16, kSize, [](Bytes&) {}, ""},
    {"GzipWholeAfterAPart", 15 + 16, kSize / 3, [](Bytes&) {}, ""},
    {"GzipChecksum", 15 + 16, kSize, [](Bytes& file) { FlipFromEnd(file, 7); },
     "\"stream\" is damaged: its compressed data cannot be decoded"},
    {"GzipLength", 15 + 16, kSize, [](Bytes& file) { FlipFromEnd(file, 3); },
     "\"stream\" is damaged: its compressed data cannot be decoded"},
    {"GzipChecksumAfterAPart", 15 + 16, kSize / 3, [](Bytes& file) { FlipFromEnd(file, 7); },
     "\"stream\" is damaged: its compressed data cannot be decoded"},
    {"GzipCutTrailer", 15 + 16, kSize, [](Bytes& file) { file.resize(file.size() - 5); },
     "\"stream\" is damaged: its compressed data end early"},
    {"GzipTrailingZeros", 15 + 16, kSize, [](Bytes& file) { file.resize(file.size() + 100, 0); },
     ""},
    {"ZlibChecksum", 15, kSize, [](Bytes& file) { FlipFromEnd(file, 2); },
     "\"stream\" is damaged: its compressed data cannot be decoded"},
    {"ZlibWhole", 15, kSize, [](Bytes&) {}, ""},
};

class DataStreamFinishTest : public ::testing::TestWithParam<FinishCase> {};

TEST_P(DataStreamFinishTest, ChecksTheEndOfTheStream) {
    const FinishCase& c = GetParam();
    TempDir dir;
    const Bytes data = Data(kSize);
    Bytes file = Deflate(data, c.windowBits);
    c.change(file);
    WriteBytes(dir / "stream", file);
    const auto stream = OpenDataStream(dir / "stream", 0, DataCoding::Gzip, c.needed);
    Bytes start(c.needed);
    try {
        // The end may be met while the last bytes are read, before Finish.
        stream->Read(start.data(), start.size());
        EXPECT_TRUE(std::equal(start.begin(), start.end(), data.begin()));
        stream->Finish(kSize - c.needed);
        EXPECT_STREQ(c.message, "");
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataStreamFinishTest, ::testing::ValuesIn(kFinishCases),
                         [](const ::testing::TestParamInfo<FinishCase>& param) {
                             return std::string(param.param.label);
                         });

// A stream that holds much more than its header says is left: the tail is not decoded,
// so a damaged checksum there passes unseen, and the time stays bounded.
TEST(DataStreamTest, FinishDecodesNoMoreThanTheHeaderLeavesAndALittle) {
    TempDir dir;
    const Bytes data = Data(kSize);
    Bytes file = Deflate(data, 15 + 16);
    FlipFromEnd(file, 7);
    WriteBytes(dir / "long", file);
    const auto stream = OpenDataStream(dir / "long", 0, DataCoding::Gzip, 1000);
    Bytes start(1000);
    stream->Read(start.data(), start.size());
    EXPECT_NO_THROW(stream->Finish(0));
}

} // namespace
