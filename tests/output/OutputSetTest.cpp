// The output set's rules on real folders: new and replaced files, kept modes, links
// kept, hard links, failures that leave every target as it was, collisions refused
// before anything is written, and files planted where temporaries used to go.

#include "output/OutputSet.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A file that cannot be opened reads as empty text, so expecting some text also checks that the
// file is there.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteBytes(path, BytesOf(text));
}

// Uses lstat, so a link would report its own mode and not its target's. The mask keeps the
// permission bits with setuid, setgid and sticky, and drops the file type.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the umask for one test and restores it.
class ScopedUmask {
public:
    // umask can only be read by setting it, so the previous value is taken from the same call. It
    // belongs to the whole process, hence the restoring destructor and the ban on copies, which
    // would restore it again at another time.
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

// A new file gets 0666 without the bits of the umask: 027 leaves 0640 and 077 leaves 0600. A
// temporary's tighter mode would show up here.
TEST(OutputSetTest, NewOutputsAppearCompleteWithTheUsualMode) {
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto c : cases) {
        const ScopedUmask mask(c.umask);
        TempDir dir;
        OutputSet outputs;
        // The two forms of Add: finished bytes, and a function that writes to a descriptor. Both
        // must end with the same mode.
        outputs.Add(dir / "a.png", BytesOf("first"));
        outputs.Add(dir / "b.f32", [](int fd) { WriteAll(fd, BytesOf("second")); });
        outputs.Commit();
        EXPECT_EQ(ReadText(dir / "a.png"), "first");
        EXPECT_EQ(ReadText(dir / "b.f32"), "second");
        EXPECT_EQ(ModeOf(dir / "a.png"), c.mode);
        EXPECT_EQ(ModeOf(dir / "b.f32"), c.mode);
        EXPECT_EQ(SnapshotFolder(dir.path()).size(), 2u) << "only the two outputs";
    }
}

TEST(OutputSetTest, ReplacedFilesKeepTheirMode) {
    const ScopedUmask mask(022);
    // None of these is 0644, the mode a new file would get under this umask, so each pass proves
    // that the old mode was carried over. With 0444 an ordinary user cannot open the old file for
    // writing at all, so it has to be replaced.
    for (const mode_t mode : {0600, 0640, 0755, 0444, 0000}) {
        TempDir dir;
        WriteText(dir / "private.png", "old");
        std::filesystem::permissions(dir / "private.png",
                                     static_cast<std::filesystem::perms>(mode));
        OutputSet outputs;
        outputs.Add(dir / "private.png", BytesOf("new"));
        outputs.Commit();
        EXPECT_EQ(ReadText(dir / "private.png"), "new");
        EXPECT_EQ(ModeOf(dir / "private.png"), mode);
    }
}

TEST(OutputSetTest, AnotherUsersFileLendsNoMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a file of another user needs root";
    }
    // With this umask a new file gets 0644. The 0666 set below would let everyone write, so the
    // two outcomes are easy to tell apart.
    const ScopedUmask mask(022);
    TempDir dir;
    WriteText(dir / "theirs.png", "old");
    // The numeric owner needs no account on the machine; it only has to differ from the user
    // running the test.
    ASSERT_EQ(::chown((dir / "theirs.png").c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod((dir / "theirs.png").c_str(), 0666), 0);
    OutputSet outputs;
    outputs.Add(dir / "theirs.png", BytesOf("new"));
    outputs.Commit();
    struct stat info {};
    ASSERT_EQ(::stat((dir / "theirs.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The result belongs to the running user, which shows that a new file took the place of the
    // old one.
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// Replacing a hard-linked file gives the name a new file: the other names keep the
// previous contents whole instead of seeing a half-written one.
TEST(OutputSetTest, AHardLinkedTargetIsReplacedAndItsOtherNamesKeepTheOldContents) {
    TempDir dir;
    WriteText(dir / "scan.png", "old");
    std::filesystem::create_hard_link(dir / "scan.png", dir / "backup.png");
    OutputSet outputs;
    outputs.Add(dir / "scan.png", BytesOf("new"));
    outputs.Commit();
    EXPECT_EQ(ReadText(dir / "scan.png"), "new");
    EXPECT_EQ(ReadText(dir / "backup.png"), "old");
    // Both names shared one file with a count of 2. A count of 1 on each side shows that they were
    // separated, and not that the shared contents were rewritten.
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "scan.png"), 1u);
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "backup.png"), 1u);
}

TEST(OutputSetTest, LinksAreKeptAndWhereTheyEndIsReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteText(dir / "real/scan.png", "old");
    std::filesystem::permissions(dir / "real/scan.png", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
    // hop1 leads to hop2 by an absolute path, and hop2 to real/scan.png by a relative one, which
    // counts from the folder of the link. The dangling link names a file that does not exist yet
    // in a folder that does.
    std::filesystem::create_symlink("real/scan.png", dir / "hop2");
    std::filesystem::create_symlink(dir / "hop2", dir / "hop1");
    std::filesystem::create_symlink("real/new.png", dir / "dangling");
    OutputSet outputs;
    outputs.Add(dir / "hop1", BytesOf("through two links"));
    outputs.Add(dir / "dangling", BytesOf("made where the link points"));
    outputs.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "hop1"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "hop2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_EQ(ReadText(dir / "real/scan.png"), "through two links");
    // The mode comes from the file at the end of the chain; a new file under a common umask such
    // as 022 would have 0644.
    EXPECT_EQ(ModeOf(dir / "real/scan.png"), 0600u);
    EXPECT_EQ(ReadText(dir / "real/new.png"), "made where the link points");
}

// Whatever is planted at names a temporary might have had stays exactly as it was.
TEST(OutputSetTest, FilesPlantedBesideTheTargetAreLeftAlone) {
    TempDir dir;
    WriteText(dir / "victim", "precious");
    const std::string planted[] = {"out.png.part", "out.png.tmp", "out.png.AAAAAAAA.part",
                                   ".out.png.part"};
    for (std::size_t i = 0; i < std::size(planted); ++i) {
        const std::filesystem::path at = dir / planted[i];
        // The names become, in order, a link to victim, a pipe, a folder and again a link. Writing
        // through a link would change victim, opening the pipe for writing could wait for a reader
        // forever, and a folder cannot be opened for writing.
        switch (i % 3) {
        case 0:
            std::filesystem::create_symlink(dir / "victim", at);
            break;
        case 1:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            break;
        default:
            std::filesystem::create_directory(at);
            break;
        }
    }
    const FolderSnapshot before = SnapshotFolder(dir.path());
    OutputSet outputs;
    outputs.Add(dir / "out.png", BytesOf("image"));
    outputs.Commit();
    FolderSnapshot after = SnapshotFolder(dir.path());
    EXPECT_EQ(ReadText(dir / "out.png"), "image");
    // The output is the one entry allowed to be new; with it removed, everything planted and
    // victim must match the earlier snapshot.
    after.erase("out.png");
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

// One way for a set to fail. The add function receives the set and the folder because both are
// made anew for each test.
struct Failure {
    const char* label;
    // Adds the outputs; the last one fails, at Add or at Commit.
    std::function<void(OutputSet&, const TempDir&)> add;
    std::string message; // the error's text, with DIR for the folder
};

// GoogleTest finds this by argument type and prints the label in its messages, instead of the raw
// bytes of the struct.
void PrintTo(const Failure& c, std::ostream* os) {
    *os << c.label;
}

const Failure kFailures[] = {
    {"WriterThrows",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "keep.png", BytesOf("new"));
         set.Add(dir / "keep.f32", [](int fd) {
             // Some bytes are already written when the exception comes, so an unfinished temporary
             // has to be cleared away. The text of the exception becomes the end of the message.
             WriteAll(fd, BytesOf("half"));
             throw std::runtime_error("the encoder ran out of memory");
         });
     },
     "\"DIR/keep.f32\" cannot be written: the encoder ran out of memory"},
    {"DiskFull",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "keep.png", BytesOf("new"));
         // A writer can report a system error by throwing it; the expected message then ends in
         // the system's own text for the code.
         set.Add(dir / "keep.f32",
                 [](int) { throw std::system_error(ENOSPC, std::generic_category()); });
     },
     "\"DIR/keep.f32\" cannot be written: No space left on device"},
    {"MissingFolder",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "keep.png", BytesOf("new"));
         set.Add(dir / "missing/x.f32", BytesOf("raw"));
     },
     "\"DIR/missing/x.f32\" cannot be written: No such file or directory"},
    {"FolderTarget",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "keep.png", BytesOf("new"));
         set.Add(dir / "sub", BytesOf("raw"));
     },
     "\"DIR/sub\" cannot be written: it is a folder"},
    {"FullDeviceAfterTheTemporaries",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "keep.png", BytesOf("new"));
         // On Linux each write to this device fails with ENOSPC, and it is no regular file that a
         // rename could replace. The failure must still come before keep.png is replaced.
         set.Add("/dev/full", BytesOf("raw"));
     },
     "\"/dev/full\" cannot be written: No space left on device"},
    {"FirstFailsSecondNeverWritten",
     [](OutputSet& set, const TempDir& dir) {
         // Here the first output fails and the second is sound, so the message must name keep.png
         // while keep.f32 keeps its old contents.
         set.Add(dir / "keep.png",
                 [](int) { throw std::system_error(EIO, std::generic_category()); });
         set.Add(dir / "keep.f32", BytesOf("raw"));
     },
     "\"DIR/keep.png\" cannot be written: Input/output error"},
};

class OutputSetFailureTest : public ::testing::TestWithParam<Failure> {};

TEST_P(OutputSetFailureTest, LeavesEveryFileAsItWasAndNamesTheFile) {
    TempDir dir;
    WriteText(dir / "keep.png", "old image");
    WriteText(dir / "keep.f32", "old raw");
    std::filesystem::create_directory(dir / "sub");
    const FolderSnapshot before = SnapshotFolder(dir.path());
    std::string message;
    try {
        // The set lives inside the try block, so its destructor has run before the second snapshot
        // is taken and any cleaning up it does is included.
        OutputSet outputs;
        GetParam().add(outputs, dir);
        outputs.Commit();
    } catch (const OutputError& error) {
        message = error.what();
    }
    std::string expected = GetParam().message;
    // One replacement is enough, as these messages name at most one path in the folder; the one
    // for /dev/full has no DIR.
    if (const auto at = expected.find("DIR"); at != std::string::npos) {
        expected.replace(at, 3, dir.path().string());
    }
    // If nothing was thrown, message is still empty and the comparison fails.
    EXPECT_EQ(message, expected);
    const FolderSnapshot after = SnapshotFolder(dir.path());
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

// The labels become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Causes, OutputSetFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& param) {
                             return std::string(param.param.label);
                         });

// One pair of names that lead to the same file. The paths refer to the files and links that the
// test below sets up, so the two must be changed together.
struct Collision {
    const char* label;
    std::function<void(OutputSet&, const TempDir&)> add; // the last call must throw
    std::string message;
};

void PrintTo(const Collision& c, std::ostream* os) {
    *os << c.label;
}

const Collision kCollisions[] = {
    {"SameName",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "same", BytesOf("1"));
         set.Add(dir / "same", BytesOf("2"));
     },
     "the outputs \"DIR/same\" and \"DIR/same\" are the same file"},
    {"DotDot",
     [](OutputSet& set, const TempDir& dir) {
         // Neither spelling exists as a file yet, so the match has to come from resolving the path
         // and cannot come from comparing existing files.
         set.Add(dir / "sub/../same", BytesOf("1"));
         set.Add(dir / "same", BytesOf("2"));
     },
     "the outputs \"DIR/sub/../same\" and \"DIR/same\" are the same file"},
    {"ThroughALink",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "link-to-existing", BytesOf("1"));
         set.Add(dir / "existing", BytesOf("2"));
     },
     "the outputs \"DIR/link-to-existing\" and \"DIR/existing\" are the same file"},
    {"ThroughADanglingLink",
     [](OutputSet& set, const TempDir& dir) {
         // The link points to sub/not-yet, which is still missing. The two collide only if the
         // link is followed to the place where the file would be made.
         set.Add(dir / "sub/not-yet", BytesOf("1"));
         set.Add(dir / "dangling", BytesOf("2"));
     },
     "the outputs \"DIR/sub/not-yet\" and \"DIR/dangling\" are the same file"},
    {"HardLink",
     [](OutputSet& set, const TempDir& dir) {
         // Two hard links stay different paths even when fully resolved; only the identity of the
         // file itself shows that they are one.
         set.Add(dir / "existing", BytesOf("1"));
         set.Add(dir / "hard-link", BytesOf("2"));
     },
     "the outputs \"DIR/existing\" and \"DIR/hard-link\" are the same file"},
    {"OutputIsTheInput",
     [](OutputSet& set, const TempDir& dir) {
         // The input is protected whichever call comes first: here Add throws, in the next case
         // AddInput does. The message quotes each path as it was given.
         set.AddInput(dir / "existing");
         set.Add(dir / "sub/../existing", BytesOf("1"));
     },
     "the output \"DIR/sub/../existing\" is the input \"DIR/existing\""},
    {"InputAddedAfterTheOutput",
     [](OutputSet& set, const TempDir& dir) {
         set.Add(dir / "hard-link", BytesOf("1"));
         set.AddInput(dir / "existing");
     },
     "the output \"DIR/hard-link\" is the input \"DIR/existing\""},
    {"FileOfAnInputFolder",
     [](OutputSet& set, const TempDir& dir) {
         // An input folder stands for the files in it, as with a series of slices, and the message
         // names the file in question and not the folder.
         set.AddInput(dir / "sub");
         set.Add(dir / "sub/slice", BytesOf("1"));
     },
     "the output \"DIR/sub/slice\" is the input \"DIR/sub/slice\""},
    {"InputFolderAddedAfterTheOutput",
     [](OutputSet& set, const TempDir& dir) {
         // The output keeps its spelling with the dot in the message, while the input's name is
         // the folder's path joined with the file's.
         set.Add(dir / "sub/./slice", BytesOf("1"));
         set.AddInput(dir / "sub");
     },
     "the output \"DIR/sub/./slice\" is the input \"DIR/sub/slice\""},
    {"SameDevice",
     [](OutputSet& set, const TempDir&) {
         // Devices are compared as well, though writing to one replaces no file. The folder is not
         // needed, so its parameter has no name.
         set.Add("/dev/null", BytesOf("1"));
         set.Add("/dev/../dev/null", BytesOf("2"));
     },
     "the outputs \"/dev/null\" and \"/dev/../dev/null\" are the same file"},
};

class OutputSetCollisionTest : public ::testing::TestWithParam<Collision> {};

TEST_P(OutputSetCollisionTest, IsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    WriteText(dir / "sub" / "slice", "a series' slice");
    WriteText(dir / "existing", "old");
    std::filesystem::create_symlink(dir / "existing", dir / "link-to-existing");
    // The target is relative to the link's own folder, so it means DIR/sub/not-yet. Nothing
    // creates that file.
    std::filesystem::create_symlink("sub/not-yet", dir / "dangling");
    std::filesystem::create_hard_link(dir / "existing", dir / "hard-link");
    const FolderSnapshot before = SnapshotFolder(dir.path());
    OutputSet outputs;
    std::string message;
    try {
        // Commit is not called in this test, so the refusal has to come from Add or AddInput
        // itself.
        GetParam().add(outputs, dir);
    } catch (const OutputError& error) {
        message = error.what();
    }
    std::string expected = GetParam().message;
    // Most of these messages name two paths, so the replacement repeats. Each search starts again
    // from the beginning, which requires that the folder's own path does not contain DIR.
    for (auto at = expected.find("DIR"); at != std::string::npos; at = expected.find("DIR")) {
        expected.replace(at, 3, dir.path().string());
    }
    EXPECT_EQ(message, expected);
    const FolderSnapshot after = SnapshotFolder(dir.path());
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputSetCollisionTest, ::testing::ValuesIn(kCollisions),
                         [](const ::testing::TestParamInfo<Collision>& param) {
                             return std::string(param.param.label);
                         });

TEST(OutputSetTest, DistinctNamesThatLookAlikeAreNoCollision) {
    TempDir dir;
    OutputSet outputs;
    // No x.dat is ever created, so this also shows that a missing input is accepted. x.dat.png
    // begins with the input's name and must still count as a different file.
    outputs.AddInput(dir / "x.dat");
    // x.png.part was once the fixed temporary of x.png; now it is just another name.
    outputs.Add(dir / "x.png.part", BytesOf("1"));
    outputs.Add(dir / "x.png", BytesOf("2"));
    outputs.Add(dir / "x.dat.png", BytesOf("3"));
    outputs.Commit();
    EXPECT_EQ(ReadText(dir / "x.png.part"), "1");
    EXPECT_EQ(ReadText(dir / "x.png"), "2");
    EXPECT_EQ(ReadText(dir / "x.dat.png"), "3");
}

TEST(OutputSetTest, IsCommittedOnce) {
    TempDir dir;
    OutputSet outputs;
    outputs.Add(dir / "a", BytesOf("1"));
    outputs.Commit();
    // A second Commit, or an Add after the first, is a mistake in the calling code and is reported
    // as std::logic_error, even though the first Commit succeeded.
    EXPECT_THROW(outputs.Commit(), std::logic_error);
    EXPECT_THROW(outputs.Add(dir / "b", BytesOf("2")), std::logic_error);
}

TEST(OutputSetTest, AnUncommittedSetLeavesNothing) {
    TempDir dir;
    WriteText(dir / "a", "old");
    const FolderSnapshot before = SnapshotFolder(dir.path());
    {
        // The inner block destroys the set before the folder is looked at again. Without a Commit,
        // a must still hold its old text and b must not exist, nor may a temporary remain.
        OutputSet outputs;
        outputs.Add(dir / "a", BytesOf("1"));
        outputs.Add(dir / "b", BytesOf("2"));
    }
    EXPECT_EQ(SnapshotFolder(dir.path()), before);
}

} // namespace
