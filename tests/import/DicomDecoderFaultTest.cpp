// The JPEG decoder's own faults: a decoder stopped (SIGSTOP), one that sleeps, writes
// garbage, leaves a child holding the socket, ends without answering or is killed, each
// written here as a small shell script in its place (ORVANE_DICOM_DECODER), with a time
// limit of half a second. Each reply is awaited no longer than that: the decoder (its
// process group, so its child too) is killed, the message blames the decoder rather than
// the file, and the next request starts a decoder again. A decoder that ends at an
// assertion (SIGABRT), as GDCM's codecs do on a malformed stream, blames the file.

#include "ImportTesting.h"

#include "import/DicomPixelDecode.h"
#include "import/OpenVolumeSource.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace {

constexpr const char* kJpegSlice = "dicom-jpeg-lossless/IM0000.dcm";
constexpr const char* kDecoderBlamed =
    "\"IM0000.dcm\" has JPEG-compressed pixels, and orvane-dicom-decoder, which decodes them, ";

struct DecoderFault {
    const char* label;
    const char* script; // the body of the replacement decoder; $1 is a file for a pid
    DicomDecodeFailure failure;
    const char* blame; // what follows the file's name in the message
};

void PrintTo(const DecoderFault& c, std::ostream* out) {
    *out << c.label;
}

const DecoderFault kFaults[] = {
    {"Stopped", "kill -STOP $$", DicomDecodeFailure::Stalled,
     "gave no answer within 0.5 s and was stopped"},
    {"Sleeps", "exec sleep 100", DicomDecodeFailure::Stalled,
     "gave no answer within 0.5 s and was stopped"},
    {"WritesGarbage", "printf 'garbage'; exec sleep 100", DicomDecodeFailure::Garbled,
     "answered with something other than pixels"},
    {"LeavesAChildHoldingTheSocket", "sleep 100 & echo $! > \"$PIDFILE\"; exit 0",
     DicomDecodeFailure::Stalled, "gave no answer within 0.5 s and was stopped"},
    {"EndsWithoutAnswering", "exit 3", DicomDecodeFailure::Ended, "ended without answering"},
    {"IsKilled", "kill -KILL $$", DicomDecodeFailure::Ended, "ended without answering"},
    {"EndsAtAnAssertion", "kill -ABRT $$", DicomDecodeFailure::Undecodable, nullptr},
};

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* before = std::getenv(name)) {
            m_before = before;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_before) {
            ::setenv(m_name, m_before->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

// Whether process `pid` is gone (or a zombie about to be reaped) within two seconds.
bool EndsSoon(pid_t pid) {
    for (int wait = 0; wait < 200; ++wait) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class DicomDecoderFaultTest : public ::testing::TestWithParam<DecoderFault> {};

TEST_P(DicomDecoderFaultTest, IsBoundedInTimeAndBlamesTheDecoder) {
    const DecoderFault& c = GetParam();
    TempDir dir;
    const std::filesystem::path decoder = dir / "decoder.sh";
    std::ofstream(decoder) << "#!/bin/sh\n" << c.script << "\n";
    std::filesystem::permissions(decoder, std::filesystem::perms::owner_all);
    const std::filesystem::path slice = dir / "IM0000.dcm";
    std::filesystem::copy_file(TestVolumes() / kJpegSlice, slice);
    const ScopedEnvironment limit("ORVANE_DICOM_DECODER_TIME_LIMIT", "0.5");
    const ScopedEnvironment pidFile("PIDFILE", (dir / "child.pid").string());
    const auto extent = OpenVolumeSource(slice)->Shape().extent;
    DicomPixelLayout layout;
    layout.width = static_cast<std::uint32_t>(extent[0]);
    layout.height = static_cast<std::uint32_t>(extent[1]);
    layout.pixelRepresentation = 1;

    // The decoder itself, and then the real one started again for the next request.
    {
        DicomDecoderProcess process;
        std::vector<std::byte> bytes;
        const auto start = std::chrono::steady_clock::now();
        {
            const ScopedEnvironment replaced("ORVANE_DICOM_DECODER", decoder.string());
            bytes = process.Decode(slice, layout);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(process.LastFailure(), c.failure);
        if (std::ifstream pid(dir / "child.pid"); pid) {
            pid_t child = 0;
            pid >> child;
            EXPECT_TRUE(child > 0 && EndsSoon(child)) << "the decoder's child lives on";
        }
        EXPECT_EQ(process.Decode(slice, layout).size(), layout.Bytes());
        EXPECT_EQ(process.LastFailure(), DicomDecodeFailure::None);
    }

    const ScopedEnvironment replaced("ORVANE_DICOM_DECODER", decoder.string());
    const std::string message = c.blame != nullptr
                                    ? kDecoderBlamed + std::string(c.blame)
                                    : "\"IM0000.dcm\" has pixel data that cannot be decoded";
    try {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(slice);
        std::vector<float> voxels(static_cast<std::size_t>(extent[0] * extent[1]));
        source->ReadSlice(0, voxels.data());
        ADD_FAILURE() << "decoded";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
    const ChildResult run =
        RunProgram({ORVANE_RENDER_PATH, slice.string(), "-o", (dir / "out.png").string()});
    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "orvane-render: " + message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DicomDecoderFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<DecoderFault>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
