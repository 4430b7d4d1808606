// The descriptor loop against real pipes and sockets: bytes that arrive in pieces are
// gathered, a signal in the middle of a read is not an error, the end of a file is a
// short count without an error, and a peer that has gone is an error, not a SIGPIPE.

#include "util/DescriptorIo.h"
#include "util/UniqueFd.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe MakePipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::atomic<int> g_interruptions{0};

void CountInterruption(int) {
    ++g_interruptions;
}

TEST(DescriptorIoTest, ReadGathersBytesWrittenInPieces) {
    Pipe pipe = MakePipe();
    std::thread writer([&] {
        for (const char* piece : {"ab", "cde", "f"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(WriteFully(pipe.write.get(), piece, std::string(piece).size()).error, 0);
        }
    });
    std::string got(6, '\0');
    const DescriptorTransfer read = ReadFully(pipe.read.get(), got.data(), got.size());
    writer.join();
    EXPECT_EQ(read.bytes, 6u);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(got, "abcdef");
}

TEST(DescriptorIoTest, EndOfFileIsAShortCountWithoutError) {
    Pipe pipe = MakePipe();
    ASSERT_EQ(WriteFully(pipe.write.get(), "xyz", 3).bytes, 3u);
    pipe.write.Close();
    char got[8] = {};
    const DescriptorTransfer read = ReadFully(pipe.read.get(), got, sizeof got);
    EXPECT_EQ(read.bytes, 3u);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(std::string(got, 3), "xyz");
}

TEST(DescriptorIoTest, ReadInterruptedByASignalGoesOn) {
    struct sigaction count {};
    count.sa_handler = CountInterruption; // no SA_RESTART: the blocked read fails with EINTR
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &count, &before), 0);
    g_interruptions = 0;
    Pipe pipe = MakePipe();
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WriteFully(pipe.write.get(), "late", 4);
    });
    char got[4] = {};
    const DescriptorTransfer read = ReadFully(pipe.read.get(), got, sizeof got);
    writer.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(g_interruptions.load(), 1);
    EXPECT_EQ(read.bytes, 4u);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(std::string(got, 4), "late");
}

TEST(DescriptorIoTest, ReadAtTakesItsOffsetAndLeavesThePosition) {
    std::string name = (std::filesystem::temp_directory_path() / "descriptor-io-XXXXXX").string();
    UniqueFd file(::mkstemp(name.data()));
    ASSERT_TRUE(file);
    ::unlink(name.c_str());
    ASSERT_EQ(WriteFully(file.get(), "0123456789", 10).bytes, 10u);
    ASSERT_EQ(::lseek(file.get(), 2, SEEK_SET), 2);
    char got[4] = {};
    const DescriptorTransfer at = ReadFullyAt(file.get(), got, sizeof got, 7);
    EXPECT_EQ(at.bytes, 3u); // the file ends after three
    EXPECT_EQ(at.error, 0);
    EXPECT_EQ(std::string(got, 3), "789");
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 2);
}

TEST(DescriptorIoTest, FailuresCarryTheirErrno) {
    char byte = 0;
    EXPECT_EQ(ReadFully(-1, &byte, 1).error, EBADF);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    UniqueFd ours(ends[0]);
    UniqueFd(ends[1]).Close(); // the peer has gone
    const DescriptorTransfer sent = SendFully(ours.get(), "lost", 4);
    EXPECT_EQ(sent.bytes, 0u);
    EXPECT_EQ(sent.error, EPIPE);
}

} // namespace
