// orvane-render end to end: the files it writes against the renderer run in-process
// with the same steps, and its behaviour on bad input.

#include "renderer/SpectrumRenderer.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// What one run of the tool left behind, copied out of the files that the next run overwrites.
struct RunResult {
    // Stays -1 when the command did not end by a normal exit, a value no real exit code can have.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string rather than an error. Binary mode keeps line
// ends as the tool wrote them.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Inside single quotes the shell takes every character literally except the single quote itself.
// That one is written by closing the quotes, adding an escaped quote and opening them again: it's
// becomes 'it'\''s'.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Sends both streams to files in `dir` and reads them back once the command has ended. The names
// "stdout" and "stderr" in that folder are therefore taken, and two runs at once must not share a
// folder.
RunResult RunTool(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = ShellQuote(ORVANE_RENDER_PATH);
    for (const std::string& arg : args) {
        // Quoted one by one, so that a space or a semicolon, as in the "1;2" case below, reaches
        // the tool as part of its argument instead of ending the command.
        command += " " + ShellQuote(arg);
    }
    command += " >" + ShellQuote((dir / "stdout").string()) + " 2>" +
               ShellQuote((dir / "stderr").string());
    const int status = std::system(command.c_str());
    RunResult result;
    // std::system returns a wait status, not the exit code, so the code has to be unpacked from
    // it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(dir / "stdout");
    result.err = ReadText(dir / "stderr");
    return result;
}

// Uneven in all three axes, so that a mirrored or transposed image cannot pass for the right one.
// Lumpy(1, 2, 3) is 40 + 28 - 9 + 0 = 59, as (1 * 2 + 3) % 5 is 0.
std::int16_t Lumpy(int x, int y, int z) {
    return static_cast<std::int16_t>(40 * x + 7 * y * y - 3 * z + ((x * y + z) % 5) * 90);
}

// Renders as the tool does, in-process, for comparison.
void RenderInProcess(CSpectrumRenderer& renderer, const std::filesystem::path& volume,
                     const std::vector<std::pair<float, float>>& drags) {
    renderer.OpenVolume(volume);
    // In the order of the command line, because turns about different axes give another view when
    // they change places.
    for (auto [dx, dy] : drags) {
        renderer.Turn(dx, dy);
    }
}

// The tool's PNG and raw floats must equal the renderer's own buffers exactly, though the files
// and both buffers are each laid out differently.
TEST(RenderToolTest, WritesTheViewersImageAndSliceTopRowFirst) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    // The same drags twice, as arguments and as numbers, and the two must be kept in step. The
    // last case covers the form with an equals sign.
    const struct {
        std::vector<std::string> dragArgs;
        std::vector<std::pair<float, float>> drags;
    } cases[] = {
        {{}, {}},
        {{"--drag", "-7,12", "--drag", "0,-45"}, {{-7.0f, 12.0f}, {0.0f, -45.0f}}},
        {{"--drag=30,5"}, {{30.0f, 5.0f}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {volume.string(), "-o", (dir / "out.png").string(), "--raw",
                                         (dir / "out.f32").string()};
        args.insert(args.end(), c.dragArgs.begin(), c.dragArgs.end());
        const RunResult run = RunTool(dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");

        CSpectrumRenderer renderer;
        RenderInProcess(renderer, volume, c.drags);
        const int n = renderer.m_imageWidth;
        const GreyImage png = ReadGreyPng(dir / "out.png");
        ASSERT_EQ(png.width, n);
        ASSERT_EQ(png.height, n);
        const std::vector<float> raw = ReadFloat32(dir / "out.f32");
        // One float a pixel with no header, so the count alone shows whether the size is right.
        ASSERT_EQ(raw.size(), static_cast<std::size_t>(n) * n);
        for (int row = 0; row < n; ++row) {
            const int imageRow = n - 1 - row; // the image's row 0 is drawn lowest
            for (int column = 0; column < n; ++column) {
                // Both files run row by row from the top. The image buffer runs row by row from
                // the bottom with three bytes a pixel, of which the first is compared, and the
                // slice runs column by column. With n = 32, row 0 and column 2 are entry 2 of the
                // files, byte 3 * (31 * 32 + 2) = 2982 of the image and entry 2 * 32 + 31 = 95 of
                // the slice.
                const std::size_t at = static_cast<std::size_t>(row) * n + column;
                ASSERT_EQ(png.rows[at],
                          renderer.m_image[3 * (static_cast<std::size_t>(imageRow) * n + column)]);
                ASSERT_EQ(raw[at],
                          renderer.m_slice[static_cast<std::size_t>(column) * n + imageRow].re);
            }
        }
    }
}

// --quality and --wide, before or after the volume, give the renderer's image in that
// mode and field, at the field's size.
TEST(RenderToolTest, QualityAndWideOptionsAnywhereOnTheLine) {
    TempDir dir;
    const auto volume = WriteVolume(dir / "lumpy.dat", 20, 12, 9, Lumpy);
    const std::string png = (dir / "out.png").string();
    const std::string raw = (dir / "out.f32").string();
    // Options stand before, between and after the other arguments, so a parser that expects the
    // volume first would fail here.
    const struct {
        std::vector<std::string> args;
        bool quality;
        bool wide;
    } cases[] = {
        {{"--quality", volume.string(), "-o", png, "--raw", raw}, true, false},
        {{volume.string(), "-o", png, "--raw", raw, "--wide"}, false, true},
        {{"--wide", volume.string(), "--drag", "25,-10", "-o", png, "--quality", "--raw", raw},
         true,
         true},
    };
    for (const auto& c : cases) {
        const RunResult run = RunTool(dir, c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");

        CSpectrumRenderer renderer;
        // Mode and field are set before RenderInProcess opens the volume and applies the drags.
        renderer.SetRenderMode(c.quality ? RenderMode::Quality : RenderMode::Fast);
        renderer.SetWideField(c.wide);
        // The case with a drag is recognised by its first argument, so another case that begins
        // with --wide would get this same drag.
        RenderInProcess(renderer, volume,
                        c.args[0] == "--wide"
                            ? std::vector<std::pair<float, float>>{{25.0f, -10.0f}}
                            : std::vector<std::pair<float, float>>{});
        const int n = renderer.m_imageWidth;
        // The longest side, 20, goes into a cube of 32, the next power of two; the wide field is
        // half as large again, 48.
        EXPECT_EQ(n, c.wide ? 48 : 32);
        const GreyImage image = ReadGreyPng(png);
        ASSERT_EQ(image.width, n);
        ASSERT_EQ(image.height, n);
        const std::vector<float> values = ReadFloat32(raw);
        ASSERT_EQ(values.size(), static_cast<std::size_t>(n) * n);
        // Measured plans may differ between the processes in the last bits.
        float largest = 0.0f;
        // The tolerance below is relative to the largest magnitude in the slice: with a peak of
        // 2000 the raw values may differ by 0.02. A fixed tolerance would be too strict or too
        // loose depending on the volume.
        for (std::size_t p = 0; p < renderer.m_slice.size(); ++p) {
            largest = std::max(largest, std::abs(renderer.m_slice[p].re));
        }
        for (int row = 0; row < n; ++row) {
            const int imageRow = n - 1 - row;
            for (int column = 0; column < n; ++column) {
                const std::size_t at = static_cast<std::size_t>(row) * n + column;
                const int grey =
                    renderer.m_image[3 * (static_cast<std::size_t>(imageRow) * n + column)];
                // A difference in the last bits can push a value across a rounding boundary, which
                // moves the grey by one level, so one is allowed.
                ASSERT_LE(std::abs(image.rows[at] - grey), 1) << row << ", " << column;
                ASSERT_NEAR(values[at],
                            renderer.m_slice[static_cast<std::size_t>(column) * n + imageRow].re,
                            1e-5f * largest);
            }
        }
    }
}

// Checks against known features of the picture instead of a second rendering, so it would also
// notice an error that the tool and the in-process renderer share.
TEST(RenderToolTest, RendersTheSampleVolume) {
    TempDir dir;
    const RunResult run = RunTool(dir, {ORVANE_SAMPLE_VOLUME, "-o", (dir / "sample.png").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const GreyImage png = ReadGreyPng(dir / "sample.png");
    EXPECT_EQ(png.width, 128);
    EXPECT_EQ(png.height, 128);
    // The head fills the middle and leaves the corners black.
    EXPECT_GT(png.rows[64 * 128 + 64], 60);
    // Entry 0 is the top left corner, the one corner looked at.
    EXPECT_EQ(png.rows[0], 0);
}

// Bad input files exit with 1 and bad command lines with 2. The whole of stderr is compared, so
// any extra line fails the test.
TEST(RenderToolTest, FailuresPrintOneLineAndWriteNothing) {
    TempDir dir;
    // Three little-endian 16-bit sizes of 8, then two bytes of data. 8 * 8 * 8 = 512 voxels of 2
    // bytes plus the 6-byte header make the 1,030 bytes in the message, against the 8 present.
    WriteBytes(dir / "short.dat", {8, 0, 8, 0, 8, 0, 1, 2});
    const auto good = WriteVolume(dir / "good.dat", 4, 4, 4, Lumpy);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message; // the whole of stderr
    } cases[] = {
        {{(dir / "short.dat").string()},
         1,
         "orvane-render: \"short.dat\" is too short: its header announces 8 × 8 × 8 voxels (1,030 "
         "bytes) "
         "but the file has 8 bytes\n"},
        {{(dir / "missing.dat").string()},
         1,
         "orvane-render: \"missing.dat\" cannot be opened: No such file or directory\n"},
        {{good.string(), "--drag", "1;2"},
         2,
         "orvane-render: --drag needs two numbers as DX,DY, not \"1;2\" (see --help)\n"},
        {{good.string(), "--drag", "nan,2"},
         2,
         "orvane-render: --drag needs two numbers as DX,DY, not \"nan,2\" (see --help)\n"},
        {{good.string(), "--drag"}, 2, "orvane-render: --drag needs a value (see --help)\n"},
        {{good.string(), "--frobnicate"},
         2,
         "orvane-render: unknown option --frobnicate (see --help)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Put right after the first argument, so that the option under test stays last. Appended
        // instead, "-o" would follow the bare --drag and could be taken as its value. This needs
        // at least one argument in every case.
        args.insert(args.begin() + 1, {"-o", (dir / "out.png").string()});
        const RunResult run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png")) << c.message;
    }

    // An output that cannot be written leaves neither the image nor a partial file.
    const RunResult unwritable =
        RunTool(dir, {good.string(), "-o", (dir / "no/such/dir/out.png").string()});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("cannot be written"), std::string::npos) << unwritable.err;
    // Here the image's own path can be written and the raw file's cannot. The run must fail as a
    // whole, without leaving the image on its own.
    const RunResult rawUnwritable = RunTool(dir, {good.string(), "-o", (dir / "out.png").string(),
                                                  "--raw", (dir / "nowhere/x.f32").string()});
    EXPECT_EQ(rawUnwritable.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}

TEST(RenderToolTest, HelpAndVersion) {
    TempDir dir;
    const RunResult help = RunTool(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(
        help.out.rfind(
            "usage: orvane-render VOLUME.dat [--drag DX,DY]... -o OUT.png [--raw OUT.f32]\n", 0),
        0u)
        << help.out;
    const RunResult version = RunTool(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The exact version string, to be changed together with the tool's version.
    EXPECT_EQ(version.out, "orvane-render 1.0.0.1\n");
    // Without arguments the tool reports a usage error, with the same exit code 2 as a bad option,
    // instead of printing the help.
    const RunResult nothing = RunTool(dir, {});
    EXPECT_EQ(nothing.exitCode, 2);
    EXPECT_EQ(nothing.err, "orvane-render: no volume given (see --help)\n");
}

} // namespace
