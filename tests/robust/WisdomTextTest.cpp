// The wisdom checks on their own: which texts may reach FFTW's reader, the canonical
// form two orders of the same plans share, and reading or replacing whatever sits at
// the file's path.

#include "renderer/support/WisdomFile.h"
#include "renderer/support/WisdomText.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Leaves its opening bracket unclosed; Wisdom() adds the closing one after the entries.
const std::string kPreamble =
    "(fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n";
// An entry has nine fields: solver name, solver number, three flags fields and four further
// hexadecimal numbers.
const std::string kEntryA =
    "(fftwf_codelet_n1fv_64_avx 0 #x11bdd #x11bdd #x0 #x08c23573 #x5da8cb54 #x1dbe9d22 #x9a5a4581)";
const std::string kEntryB = "(fftwf_dft_rank_geq2_register 0 #x11bdd #x11bdd #x0 #x964d0226 "
                            "#x95685580 #x3bb6593f #xf9190971)";

// Joins the entries unchanged, so each case controls its own whitespace and can break the grammar
// inside the outer brackets.
std::string Wisdom(const std::string& entries) {
    return kPreamble + entries + ")\n";
}

// One text with the exact message ParseWisdom must return for it, so rewording a message means
// changing the table as well.
struct TextCase {
    const char* label;
    std::string text;
    std::string problem; // empty: accepted
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of the
// whole struct, whose text may run to a million characters.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

// Limits are tested from both sides where it matters: #xfffff passes as a flags field and #x100000
// does not, while the third such field takes #x1ff but not #x200. Entries are counted from 1 in
// the messages, and long tokens are quoted only in part. With eight fields the parser meets the
// closing bracket where the ninth number belongs, hence the bad number ")".
const TextCase kTexts[] = {
    {"Exported", Wisdom("  " + kEntryA + "\n  " + kEntryB + "\n"), ""},
    {"NoEntries", Wisdom(""), ""},
    {"OtherWhitespace",
     "\t( fftw-3.3.10\tfftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 "
     "#xeb6e8fdf(fftwf_dft_nop_register 0 #x0 #x0 #x0 #x1 #x2 #x3 #x4 ) )",
     ""},
    {"LargestFlags",
     Wisdom("(fftwf_dft_nop_register 0 #xfffff #xfffff #x1ff #x1 #x2 #x3 #xffffffff)\n"), ""},
    {"FirstFlags2To20", Wisdom("(fftwf_dft_nop_register 0 #x100000 #x0 #x0 #x1 #x2 #x3 #x4)\n"),
     "entry 1: flags field #x100000 is out of range"},
    {"SecondFlags2To20",
     Wisdom(kEntryA + "(fftwf_dft_nop_register 0 #x11bdd #x100000 #x0 #x1 #x2 #x3 #x4)\n"),
     "entry 2: flags field #x100000 is out of range"},
    {"TimeLimit2To9", Wisdom("(fftwf_dft_nop_register 0 #x0 #x0 #x200 #x1 #x2 #x3 #x4)\n"),
     "entry 1: flags field #x200 is out of range"},
    {"MillionDigits",
     Wisdom("(fftwf_dft_nop_register 0 #x" + std::string(1000000, '1') +
            " #x0 #x0 #x1 #x2 #x3 #x4)"),
     "entry 1: bad number \"#x1111111111111111111111...\""},
    {"NineHexDigits", Wisdom("(fftwf_dft_nop_register 0 #x0 #x0 #x0 #x100000000 #x2 #x3 #x4)"),
     "entry 1: bad number \"#x100000000\""},
    {"UpperCaseHex", Wisdom("(fftwf_dft_nop_register 0 #x0 #x0 #x0 #xABC #x2 #x3 #x4)"),
     "entry 1: bad number \"#xABC\""},
    {"NegativeSolverNumber", Wisdom("(fftwf_dft_nop_register -1 #x0 #x0 #x0 #x1 #x2 #x3 #x4)"),
     "entry 1: bad solver number \"-1\""},
    {"LongSolverNumber", Wisdom("(fftwf_dft_nop_register 1234567 #x0 #x0 #x0 #x1 #x2 #x3 #x4)"),
     "entry 1: bad solver number \"1234567\""},
    {"LongSolverName", Wisdom("(" + std::string(65, 'a') + " 0 #x0 #x0 #x0 #x1 #x2 #x3 #x4)"),
     "entry 1: bad solver name \"aaaaaaaaaaaaaaaaaaaaaaaa...\""},
    {"EightFields", Wisdom("(fftwf_dft_nop_register 0 #x0 #x0 #x0 #x1 #x2 #x3)"),
     "entry 1: bad number \")\""},
    {"TenFields", Wisdom("(fftwf_dft_nop_register 0 #x0 #x0 #x0 #x1 #x2 #x3 #x4 #x5)"),
     "entry 1: an entry does not end after its nine fields"},
    {"NestedEntry", Wisdom("((fftwf_dft_nop_register 0 #x0 #x0 #x0 #x1 #x2 #x3 #x4))"),
     "entry 1: bad solver name \"(\""},
    {"Unterminated", kPreamble + kEntryA, "it ends before its last \")\""},
    {"TrailingText", Wisdom(kEntryA) + "x", "text follows its last \")\""},
    {"Empty", "", "it does not start with \"(\""},
    {"DoublePrecision", "(fftw-3.3.10 fftw_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n)\n",
     "it is not single-precision FFTW wisdom"},
    {"NotFftw", "(ffte-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4)", "it does not name an FFTW version"},
    {"ShortChecksum", "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3)", "bad checksum \")\""},
};

class WisdomTextTest : public ::testing::TestWithParam<TextCase> {};

// An empty result means accepted, so one comparison covers both the good and the bad texts.
TEST_P(WisdomTextTest, AcceptsExactlyFftwsGrammarWithinItsFieldWidths) {
    WisdomText wisdom;
    EXPECT_EQ(ParseWisdom(GetParam().text, wisdom), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Texts, WisdomTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& param) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and made of letters and digits.
                             return std::string(param.param.label);
                         });

TEST(WisdomText, TooManyEntriesAreRefused) {
    std::string entries;
    // The <= makes one entry more than the limit, 16385 for a limit of 16384. The counter is
    // written in decimal digits, which are also valid hexadecimal, so every entry differs and none
    // is a duplicate of another.
    for (std::size_t i = 0; i <= kMostWisdomEntries; ++i) {
        entries +=
            "(fftwf_dft_nop_register 0 #x0 #x0 #x0 #x" + std::to_string(i) + " #x2 #x3 #x4)\n";
    }
    WisdomText wisdom;
    EXPECT_EQ(ParseWisdom(Wisdom(entries), wisdom), "it has more than 16384 entries");
}

TEST(WisdomText, TheSamePlansInAnyOrderHaveOneCanonicalText) {
    const std::string forwards = Wisdom("  " + kEntryA + "\n  " + kEntryB + "\n");
    // Holds B, A, B: formatting must put A first and drop the second B. The text of forwards is
    // already in canonical form, with two spaces before each entry, so it serves as the expected
    // result for both.
    const std::string backwards = Wisdom(kEntryB + "\n" + kEntryA + "\n" + kEntryB + "\n");
    WisdomText first;
    WisdomText second;
    ASSERT_EQ(ParseWisdom(forwards, first), "");
    ASSERT_EQ(ParseWisdom(backwards, second), "");
    EXPECT_EQ(FormatWisdom(second), forwards);
    EXPECT_EQ(FormatWisdom(first), forwards);
}

// What sits at the path, and what reading it gives.
struct FileCase {
    // exists tells whether anything sits at the path, so it is true for refused things too. A
    // missing file is no problem: exists is false and problem is empty. make is a plain function
    // pointer, so its lambdas cannot capture anything.
    const char* label;
    void (*make)(const std::filesystem::path& path);
    bool exists;
    std::string problem;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.label;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anyone reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Links are judged by their target: one to a regular file is read, one to /dev/zero refused. The
// contents need not be wisdom, since reading does not check the grammar; "(x)" is good enough.
const FileCase kFiles[] = {
    {"Missing", [](const std::filesystem::path&) {}, false, ""},
    {"Regular", [](const std::filesystem::path& p) { WriteText(p, "(x)"); }, true, ""},
    {"LinkToRegular",
     [](const std::filesystem::path& p) {
         WriteText(p.string() + ".real", "(x)");
         std::filesystem::create_symlink(p.string() + ".real", p);
     },
     true, ""},
    {"Fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true,
     "it is not a regular file"},
    {"LinkToDevZero",
     [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }, true,
     "it is not a regular file"},
    {"Folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, true,
     "it is not a regular file"},
    {"JustTooLarge",
     [](const std::filesystem::path& p) {
         // resize_file needs an existing file. It extends this one with zero bytes to one byte
         // past the limit, without the test having to write 4 MiB.
         WriteText(p, "");
         std::filesystem::resize_file(p, kMostWisdomBytes + 1);
     },
     true, "it is larger than 4 MiB"},
    {"LargestAllowed",
     [](const std::filesystem::path& p) {
         WriteText(p, "");
         std::filesystem::resize_file(p, kMostWisdomBytes);
     },
     true, ""},
};

class WisdomFileTest : public ::testing::TestWithParam<FileCase> {};

// The FIFO has no writer, so a plain blocking open for reading would hang here, and /dev/zero
// would never reach an end.
TEST_P(WisdomFileTest, ReadsOnlyABoundedRegularFileAndNeverBlocks) {
    TempDir dir;
    const auto path = dir / "wisdom";
    GetParam().make(path);
    const WisdomFileContents contents = ReadWisdomFile(path);
    EXPECT_EQ(contents.exists, GetParam().exists);
    EXPECT_EQ(contents.problem, GetParam().problem);
    if (contents.problem.empty() && contents.exists) {
        // file_size follows links, so the linked case compares with the size of the target.
        EXPECT_EQ(contents.text.size(), std::filesystem::file_size(path));
    } else {
        EXPECT_TRUE(contents.text.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WisdomFileTest, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<FileCase>& param) {
                             return std::string(param.param.label);
                         });

TEST(WisdomFile, IsReplacedWholeWithModeSixHundredAndNothingBeside) {
    TempDir dir;
    const auto path = dir / "settings" / "wisdom";
    // A planted file at every name the old fixed temporary had.
    std::filesystem::create_directories(path.parent_path());
    // The name carries this process's own id, so a temporary named that way would collide with the
    // planted file.
    const auto planted = path.string() + ".tmp" + std::to_string(::getpid());
    WriteText(planted, "keep");
    // The first round creates the file and the second replaces it, so both paths are covered.
    for (const std::string& text : {std::string("first"), std::string("second")}) {
        ASSERT_TRUE(ReplaceWisdomFile(path, text));
        EXPECT_EQ(ReadWisdomFile(path).text, text);
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask strips the file type, leaving the permission bits: read and write for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadWisdomFile(planted).text, "keep");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(path.parent_path())) {
        ++entries;
    }
    // The two are the wisdom file and the planted one; a temporary left behind would make three.
    EXPECT_EQ(entries, 2);
}

TEST(WisdomFile, AFolderInTheWayIsLeftAlone) {
    TempDir dir;
    const auto path = dir / "wisdom";
    // The inner folder keeps the one at the path from being empty, and its survival shows that
    // nothing was cleared to make room.
    std::filesystem::create_directories(path / "inside");
    EXPECT_FALSE(ReplaceWisdomFile(path, "text"));
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    // Only the folder itself may remain; a temporary left by the failed replacement would be
    // counted as a second entry.
    EXPECT_EQ(entries, 1);
}

} // namespace
