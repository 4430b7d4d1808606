// Whatever sits at the wisdom path, orvane-render renders the same image as with no
// wisdom at all, within seconds: at most one line on stderr says the file was
// ignored, and the file is then replaced by good wisdom. Each run is a child process
// with an alarm, so a hang or an abort fails its case instead of the suite.

#include "renderer/SpectrumRenderer.h"
#include "tests/support/AddressSanitizer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A clean run with an empty settings folder first yields two references that every test shares:
// the raw image and the wisdom that run left behind. The parameterized cases plant something at
// the wisdom path, run the program twice and compare both images with the reference. The other two
// tests reuse the good wisdom, one with its entries reordered and one randomly damaged. The shared
// references must exist before any test body runs. The constant is the alarm, in seconds, that
// bounds each child.
constexpr unsigned kSecondsPerRun = 30;

// A file that cannot be opened gives an empty string, the same as an empty file; callers tell the
// two apart only by checking what they expected to find.
std::string ReadText(const std::filesystem::path& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    return text;
}

std::vector<float> ReadFloats(const std::filesystem::path& path) {
    const std::string bytes = ReadText(path);
    // The division drops a partial value at the end: 10 bytes give 2 floats and the last 2 bytes
    // are ignored. A missing file gives no values, which the size check in ExpectSameImage then
    // reports.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), values.size() * sizeof(float),
                reinterpret_cast<char*>(values.data()));
    return values;
}

// This must be the path the program derives from XDG_CONFIG_HOME. If the two drift apart, the
// clean run's wisdom reads as empty and the parameterized cases stop at their first assertion.
std::filesystem::path WisdomIn(const std::filesystem::path& settings) {
    return settings / "Local AppWizard-Generated Applications" / "orvane-fftw-wisdom";
}

// orvane-render on `volume` with its settings in `settings`, under an optional
// address-space limit (bytes, 0 for none).
ChildResult Render(const std::filesystem::path& volume, const std::filesystem::path& settings,
                   const std::filesystem::path& raw, rlim_t addressSpace = 0) {
    const std::string png = raw.string() + ".png";
    // The environment, the limit and the alarm are all set inside the child, so the test process
    // keeps its own. All three survive the exec and so apply to the program itself.
    return RunInChild([&] {
        ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
#ifdef ORVANE_UNDER_ASAN
        // AddressSanitizer reserves terabytes of shadow address space up front, so no
        // limit can be set under it; the read cap is still what the case checks.
        static_cast<void>(addressSpace);
#else
        if (addressSpace != 0) {
            // Soft and hard limit are equal, so an unprivileged program cannot raise its limit
            // again.
            const rlimit limit{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
#endif
        ::alarm(kSecondsPerRun);
        const std::vector<std::string> argv = {ORVANE_RENDER_PATH,
                                               volume.string(),
                                               "--drag",
                                               "25,-40",
                                               "--threads",
                                               "2",
                                               "-o",
                                               png,
                                               "--raw",
                                               raw.string()};
        return ExecProgram(argv);
    });
}

// Images from different plans differ by rounding only.
void ExpectSameImage(const std::vector<float>& expected, const std::vector<float>& actual) {
    // The loop below indexes both images by the length of the expected one, so a shorter result
    // has to stop here.
    ASSERT_EQ(actual.size(), expected.size());
    float peak = 0;
    for (const float value : expected) {
        peak = std::max(peak, std::abs(value));
    }
    // An all-zero reference would let an equally blank image pass.
    ASSERT_GT(peak, 0.0f);
    float worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(actual[i] - expected[i]));
    }
    // The tolerance follows the brightest value: with a peak of 1000 a pixel may be off by 0.01.
    EXPECT_LE(worst, 1e-5f * peak);
}

struct HostileWisdom {
    const char* label;
    // Puts something at the wisdom path; `good` is valid wisdom for this volume.
    std::function<void(const std::filesystem::path& path, const std::string& good)> plant;
    rlim_t addressSpace = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct.
void PrintTo(const HostileWisdom& c, std::ostream* os) {
    *os << c.label;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so a child started
    // next sees the whole text. The parent folder must already exist.
    std::ofstream(path, std::ios::binary) << text;
}

// `good` with the first entry's flags field `field` (0 or 1) replaced by `value`.
std::string WithFlags(const std::string& good, int field, const std::string& value) {
    std::size_t at = good.find("\n  (") + 4; // the solver's name
    // Each step moves past one space. In an entry \"(a b c d\", field 0 takes two steps and lands
    // on c, field 1 takes three and lands on d.
    for (int skip = 0; skip < 2 + field; ++skip) {
        at = good.find(' ', at) + 1;
    }
    const std::size_t end = good.find(' ', at);
    return good.substr(0, at) + value + good.substr(end);
}

const HostileWisdom kHostile[] = {
    {"FirstFlags2To20",
     [](const std::filesystem::path& p, const std::string& good) {
         WriteText(p, WithFlags(good, 0, "#x100000"));
     }},
    {"SecondFlags2To20",
     [](const std::filesystem::path& p, const std::string& good) {
         WriteText(p, WithFlags(good, 1, "#x100000"));
     }},
    {"MillionDigitFlags",
     [](const std::filesystem::path& p, const std::string& good) {
         // A million hexadecimal digits make a number of about four million bits, far more than
         // any integer type holds.
         WriteText(p, WithFlags(good, 0, "#x" + std::string(1000000, '7')));
     }},
    {"Fifo", [](const std::filesystem::path& p,
                const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"LinkToDevZeroUnderALimit",
     [](const std::filesystem::path& p, const std::string&) {
         // Reading the device never reaches an end, so a reader that waits for one would grow
         // until memory runs out. The 2 GiB limit below makes that fail early.
         std::filesystem::create_symlink("/dev/zero", p);
     },
     rlim_t{2} << 30},
    {"ValidLooking200MB",
     [](const std::filesystem::path& p, const std::string& good) {
         const std::size_t body = good.find("\n  (") + 1;
         // One whole entry with its newline, so that repeating it keeps every line well formed.
         const std::string entry = good.substr(body, good.find('\n', body) + 1 - body);
         std::ofstream out(p, std::ios::binary);
         out << good.substr(0, body);
         std::string block;
         // Blocks of at least 1 MiB keep the number of writes low; the total may pass 200 MiB by
         // less than one block.
         while (block.size() < (std::size_t{1} << 20)) {
             block += entry;
         }
         for (std::size_t written = 0; written < (std::size_t{200} << 20);
              written += block.size()) {
             out << block;
         }
         out << ")\n";
     }},
};

// GoogleTest treats the TEST_P instances and the TEST_F tests as two suites, so the set-up and
// tear-down below run once for each. The TEST_F tests must not call GetParam.
class HostileWisdomTest : public ::testing::TestWithParam<HostileWisdom> {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_volume = WriteVolume(*s_dir / "v.dat", 40, 33, 21, [](int x, int y, int z) {
            return static_cast<std::int16_t>((x * 7 + y * 3 + z * z) % 97 - 20);
        });
        const ChildResult clean = Render(s_volume, *s_dir / "clean", *s_dir / "clean.f32");
        ASSERT_TRUE(clean.exited && clean.exitCode == 0) << Describe(clean);
        // With no wisdom present nothing may be reported; later checks rely on silence meaning
        // that nothing was ignored.
        ASSERT_EQ(clean.err, "");
        s_expected = ReadFloats(*s_dir / "clean.f32");
        s_good = ReadText(WisdomIn(*s_dir / "clean"));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    static TempDir* s_dir;
    static std::filesystem::path s_volume;
    static std::vector<float> s_expected;
    static std::string s_good;
};

TempDir* HostileWisdomTest::s_dir = nullptr;
std::filesystem::path HostileWisdomTest::s_volume;
std::vector<float> HostileWisdomTest::s_expected;
std::string HostileWisdomTest::s_good;

TEST_P(HostileWisdomTest, IsIgnoredWithOneLineAndReplacedByGoodWisdom) {
    // Still empty if the set-up stopped early or the clean run saved no wisdom, and the plants
    // that edit it would then have no entry to work on.
    ASSERT_FALSE(s_good.empty());
    TempDir settings;
    const auto wisdom = WisdomIn(settings.path());
    std::filesystem::create_directories(wisdom.parent_path());
    GetParam().plant(wisdom, s_good);

    const auto raw = settings / "out.f32";
    const ChildResult run = Render(s_volume, settings.path(), raw, GetParam().addressSpace);
    ASSERT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    const std::string line =
        "orvane-render: ignoring the FFT plans in \"" + wisdom.string() + "\": ";
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    // Together with the prefix check above, a single newline means that the warning is the only
    // line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    ExpectSameImage(s_expected, ReadFloats(raw));

    // Good wisdom now, which the next run reads without a word.
    struct stat status {};
    // lstat looks at the path itself, so a link left in place fails the next check whatever it
    // points to.
    ASSERT_EQ(::lstat(wisdom.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // No address-space limit this time, even for the case that had one.
    const ChildResult again = Render(s_volume, settings.path(), raw);
    ASSERT_TRUE(again.exited && again.exitCode == 0) << Describe(again);
    EXPECT_EQ(again.err, "");
    ExpectSameImage(s_expected, ReadFloats(raw));
}

INSTANTIATE_TEST_SUITE_P(Plants, HostileWisdomTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileWisdom>& param) {
                             return std::string(param.param.label);
                         });

TEST_F(HostileWisdomTest, TheSamePlansInAnotherOrderAreNotWrittenAgain) {
    TempDir settings;
    const auto wisdom = WisdomIn(settings.path());
    std::filesystem::create_directories(wisdom.parent_path());
    // The entries of good wisdom, last first.
    const std::size_t body = s_good.find("\n  (") + 1;
    // The last match is the parenthesis that closes the whole list, not the end of an entry.
    const std::size_t end = s_good.rfind(")\n");
    std::vector<std::string> lines;
    for (std::size_t at = body; at < end;) {
        const std::size_t next = s_good.find('\n', at) + 1;
        lines.push_back(s_good.substr(at, next - at));
        at = next;
    }
    // With a single entry the reversed text would equal the original and the test would show
    // nothing.
    ASSERT_GT(lines.size(), 1u);
    std::string reversed = s_good.substr(0, body);
    std::reverse(lines.begin(), lines.end());
    for (const std::string& line : lines) {
        reversed += line;
    }
    reversed += ")\n";
    WriteText(wisdom, reversed);
    struct stat before {};
    ASSERT_EQ(::stat(wisdom.c_str(), &before), 0);

    for (int run = 0; run < 2; ++run) {
        const ChildResult result = Render(s_volume, settings.path(), settings / "out.f32");
        ASSERT_TRUE(result.exited && result.exitCode == 0) << Describe(result);
        EXPECT_EQ(result.err, "");
        struct stat after {};
        ASSERT_EQ(::stat(wisdom.c_str(), &after), 0);
        // An unchanged inode rules out a new file moved into place; the text comparison below
        // rules out a rewrite of the same file.
        EXPECT_EQ(after.st_ino, before.st_ino) << "run " << run;
        EXPECT_EQ(ReadText(wisdom), reversed);
    }
}

// Random damage to real wisdom, as a disk or an editor might do it: every load in
// the renderer either reads it or ignores it, and none ends the process.
TEST_F(HostileWisdomTest, RandomDamageNeverEndsTheProcess) {
    const auto volume = WriteVolume(*s_dir / "small.dat", 9, 16, 5,
                                    [](int x, int y, int z) { return std::int16_t(x * y - z); });
    // The seed fixes the random draws, but the damage also depends on the text of s_good, so a
    // failure prints the damaged text in full.
    std::mt19937 random(20261218);
    const std::string digits = "0123456789abcdefx#() \n";
    int ignored = 0;
    for (int mutation = 0; mutation < 300; ++mutation) {
        std::string text = s_good;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int edit = 0; edit < edits; ++edit) {
            // The text must not be empty here. Three edits remove at most 12 characters, so wisdom
            // of ordinary length stays clear of a modulo by zero.
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = digits[random() % digits.size()];
                break;
            case 1:
                text.erase(at, 1 + random() % 4);
                break;
            case 2:
                // Only the first 16 characters, the hexadecimal digits, are used: one digit
                // repeated 1 to 12 times, which can stretch a number beyond its usual width.
                text.insert(at, std::string(1 + random() % 12, digits[random() % 16]));
                break;
            default:
                text[at] = static_cast<char>(random() % 256);
                break;
            }
        }
        // A new folder each time, so nothing a child writes to its wisdom path reaches the next
        // mutation.
        TempDir settings;
        const auto wisdom = settings / "wisdom";
        WriteText(wisdom, text);
        const ChildResult child = RunInChild([&] {
            ::alarm(kSecondsPerRun);
            CSpectrumRenderer renderer;
            renderer.SetThreadCount(2);
            renderer.SetWisdomPath(wisdom);
            renderer.OpenVolume(volume);
            std::printf("%s\n", renderer.HasVolume() ? "loaded" : "empty");
            return 0;
        });
        ASSERT_TRUE(child.exited && child.exitCode == 0)
            << "mutation " << mutation << ": " << Describe(child) << "\n"
            << text;
        EXPECT_EQ(child.out, "loaded\n") << "mutation " << mutation;
        // Anything on stderr counts as one ignored file, however many lines it has.
        ignored += child.err.empty() ? 0 : 1;
    }
    // Most damage is noticed; the rest is harmless to FFTW.
    EXPECT_GT(ignored, 150);
}

} // namespace
