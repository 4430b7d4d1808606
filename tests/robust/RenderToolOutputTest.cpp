// orvane-render's output files against hostile folders and targets: files planted
// where the temporary used to go, devices, pipes and links as targets, outputs that
// collide with each other or with the volume, and a second output that fails. Every
// case checks the whole folder before and after: nothing but the asked-for outputs
// may change.

#include "tests/robust/ToolRuns.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace {

// A fixed formula, so every run gets the same volume. For the 6 by 5 by 4 volume used here the
// last voxel (5, 4, 3) is 200 + 112 - 9 + 3 * 90 = 573, and no sum exceeds 672, so the cast to 16
// bits loses nothing.
std::int16_t Lumpy(int x, int y, int z) {
    return static_cast<std::int16_t>(40 * x + 7 * y * y - 3 * z + ((x * y + z) % 5) * 90);
}

// The case tables are built before any test has its folder, so they write DIR and each test puts
// the real path in just before use. With a folder /tmp/t, "DIR/a/../same" becomes
// "/tmp/t/a/../same"; the ".." stays, since the tool itself must resolve it. Text without DIR
// comes back unchanged.
std::string WithDir(std::string text, const TempDir& dir) {
    for (auto at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir.path().string());
    }
    return text;
}

// Takes the list by value and edits that copy, so the shared case table keeps its placeholders for
// the next test.
std::vector<std::string> WithDir(std::vector<std::string> args, const TempDir& dir) {
    for (std::string& arg : args) {
        arg = WithDir(arg, dir);
    }
    return args;
}

// A folder with a small volume in it, and a victim file another user would like us
// to overwrite.
class OutputFolder {
public:
    // The volume's three edges differ, so a square image cannot come from copying two of them.
    // Planted links point at the victim: a write that follows one lands in a file the snapshots
    // cover.
    OutputFolder() {
        WriteVolume(m_dir / "in.dat", 6, 5, 4, Lumpy);
        WriteBytes(m_dir / "victim", {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
    }
    const TempDir& dir() const { return m_dir; }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

    // Everything except the named entries, which the run was asked to write.
    FolderSnapshot SnapshotWithout(const std::vector<std::string>& outputs) const {
        // An empty list gives the whole folder. Names are relative to the folder, such as
        // "out.png". Whatever is left out here goes unchecked by the comparison, so a test that
        // names an output has to check that file separately.
        FolderSnapshot snapshot = SnapshotFolder(m_dir.path());
        for (const std::string& name : outputs) {
            snapshot.erase(name);
        }
        return snapshot;
    }

private:
    TempDir m_dir;
};

// Checks the two outputs against each other: the raw file holds one 4-byte value per pixel, so an
// 8 by 8 PNG needs a raw file of 256 bytes. A PNG that does not decode ends only this function,
// because ASSERT returns from the function it stands in; the calling test goes on.
void ExpectImageOfTheVolume(const std::filesystem::path& png, const std::filesystem::path& raw) {
    const GreyPng image = DecodePngFile(png);
    ASSERT_TRUE(image.valid) << png;
    EXPECT_EQ(image.width, image.height);
    EXPECT_GT(image.width, 0);
    EXPECT_EQ(std::filesystem::file_size(raw),
              4u * static_cast<unsigned>(image.width) * static_cast<unsigned>(image.height));
}

// A run that must be refused with one line, changing nothing in the folder.
struct Refusal {
    const char* label;
    // May contain DIR, which is replaced when the case runs.
    std::vector<std::string> args; // after the volume DIR/in.dat
    // Without the prefix and the final newline, which the check adds; may contain DIR.
    std::string err;               // after "orvane-render: "
};

// GoogleTest finds this overload through the argument's type and prints the label in a failure,
// instead of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.label;
}

// The label becomes the last part of the test's name, so within one suite labels must be unique
// and made of letters, digits and underscores.
std::string RefusalName(const ::testing::TestParamInfo<Refusal>& param) {
    return param.param.label;
}

// The first snapshot is taken here, so the caller must have finished all its set-up: links,
// folders and old files made before the call count as the state to be kept.
void ExpectRefusedAndNothingChanged(const OutputFolder& folder, const Refusal& c) {
    const FolderSnapshot before = folder.SnapshotWithout({});
    std::vector<std::string> args = {(folder / "in.dat").string()};
    for (const std::string& arg : WithDir(c.args, folder.dir())) {
        args.push_back(arg);
    }
    const ChildResult run = RunRenderTool(args);
    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    // Compares the whole of stderr, so a second line, or a message from a library beside ours,
    // fails the test too.
    EXPECT_EQ(run.err, "orvane-render: " + WithDir(c.err, folder.dir()) + "\n");
    // Nothing is left out this time: a refused run may leave neither an output nor a temporary.
    const FolderSnapshot after = folder.SnapshotWithout({});
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

// ---- Files planted beside the target: never followed, opened or overwritten ----

struct Plant {
    const char* label;
    // Runs once the folder already has its volume and victim, and before the first snapshot.
    std::function<void(const OutputFolder&)> plant;
};

void PrintTo(const Plant& c, std::ostream* os) {
    *os << c.label;
}

// Throws instead of returning a result, so that a test cannot carry on without its pipe. Mode 0600
// has no group or other bits for a usual umask to remove, which lets a test compare the mode
// exactly.
void Fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
}

// The old temporary was the target's name with ".part" added, so most of these block or redirect
// that name for both outputs. The tool has to succeed in spite of them, not merely refuse.
const Plant kPlants[] = {
    {"LinkAtTheOldPartName",
     [](const OutputFolder& f) {
         // Opening this name for writing in the ordinary way would follow the link and truncate
         // the victim.
         std::filesystem::create_symlink(f / "victim", f / "out.png.part");
         std::filesystem::create_symlink(f / "victim", f / "out.f32.part");
     }},
    {"DanglingLinkAtTheOldPartName",
     [](const OutputFolder& f) {
         // The link's target does not exist, so creating a file through it would make
         // "made-by-us", which the second snapshot would show as a new entry.
         std::filesystem::create_symlink(f / "made-by-us", f / "out.png.part");
     }},
    {"FifoAtTheOldPartName",
     [](const OutputFolder& f) {
         // Opening a pipe for writing waits for a reader, and there is none: a tool that opened
         // this name would hang.
         Fifo(f / "out.png.part");
         Fifo(f / "out.f32.part");
     }},
    {"FolderAtTheOldPartName",
     [](const OutputFolder& f) {
         // A folder can neither be opened for writing nor be replaced by renaming a file onto it,
         // so a tool that needed this exact name would fail.
         std::filesystem::create_directory(f / "out.png.part");
         std::filesystem::create_directory(f / "out.f32.part");
     }},
    {"LinksAtOtherNames",
     [](const OutputFolder& f) {
         // Names that other temporary schemes, editors and backups use. Two of them have the
         // target's name, a middle part and ".part", the pattern of the tool's present
         // temporaries, so a similar name must not be mistaken for its own.
         for (const char* name : {"out.png.tmp", ".out.png.part", "out.png.AAAAAAAA.part",
                                  "out.png~", ".out.png.swp", "out.f32.00000000.part"}) {
             std::filesystem::create_symlink(f / "victim", f / name);
         }
     }},
};

class RenderToolPlantedFileTest : public ::testing::TestWithParam<Plant> {};

TEST_P(RenderToolPlantedFileTest, IsLeftAloneAndTheOutputsAreWritten) {
    const OutputFolder folder;
    GetParam().plant(folder);
    // Taken after planting, so the plants themselves must come through unchanged.
    const FolderSnapshot before = folder.SnapshotWithout({});
    const ChildResult run =
        RunRenderTool({(folder / "in.dat").string(), "-o", (folder / "out.png").string(), "--raw",
                       (folder / "out.f32").string()});
    EXPECT_TRUE(run.exited && run.exitCode == 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    ExpectImageOfTheVolume(folder / "out.png", folder / "out.f32");
    // The two outputs did not exist before, so without them both snapshots must be equal; a
    // temporary left behind would show up as an extra entry.
    const FolderSnapshot after = folder.SnapshotWithout({"out.png", "out.f32"});
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(Plants, RenderToolPlantedFileTest, ::testing::ValuesIn(kPlants),
                         [](const ::testing::TestParamInfo<Plant>& param) {
                             return std::string(param.param.label);
                         });

// ---- Targets that are not regular files: written in place, never replaced ----

// A character device node like /dev/null (1, 3) or /dev/full (1, 7) in the test's
// folder; false where the test may not make one or the folder forbids devices.
bool MakeDevice(const std::filesystem::path& path, unsigned minor) {
    // Making a device node needs a privilege that ordinary users and many containers lack.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
        return false;
    }
    // On a file system mounted without device support mknod can succeed while opening the node is
    // refused, so only a successful open proves that the node works.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

struct DeviceTarget {
    const char* label;
    unsigned minor; // 3: like /dev/null, 7: like /dev/full
    // When true, "target" is a symbolic link to the node "device"; otherwise the node itself is
    // named "target".
    bool throughLink;
    int exitCode;
    // The whole of stderr with prefix and newline, unlike in Refusal, because a successful case
    // expects nothing at all.
    std::string err;
};

void PrintTo(const DeviceTarget& c, std::ostream* os) {
    *os << c.label;
}

const DeviceTarget kDeviceTargets[] = {
    {"LikeNull", 3, false, 0, ""},
    {"LikeNullThroughALink", 3, true, 0, ""},
    {"LikeFull", 7, false, 1,
     "orvane-render: \"DIR/target\" cannot be written: No space left on device\n"},
    {"LikeFullThroughALink", 7, true, 1,
     "orvane-render: \"DIR/target\" cannot be written: No space left on device\n"},
};

class RenderToolDeviceTargetTest : public ::testing::TestWithParam<DeviceTarget> {};

TEST_P(RenderToolDeviceTargetTest, StaysADeviceAndGetsTheBytes) {
    const DeviceTarget& c = GetParam();
    const OutputFolder folder;
    if (!MakeDevice(folder / "device", c.minor)) {
        GTEST_SKIP() << "this test may not make device nodes here";
    }
    if (c.throughLink) {
        // The link's text is relative, so it is resolved from the folder that holds the link.
        std::filesystem::create_symlink("device", folder / "target");
    } else {
        std::filesystem::rename(folder / "device", folder / "target");
    }
    // The second output has old content, so the test can tell a replaced file from an untouched
    // one: it must change when the device takes the image and stay "old" when the device is full.
    WriteBytes(folder / "keep.f32", {'o', 'l', 'd'});
    const FolderSnapshot before = folder.SnapshotWithout({});
    const ChildResult run =
        RunRenderTool({(folder / "in.dat").string(), "-o", (folder / "target").string(), "--raw",
                       (folder / "keep.f32").string()});
    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_EQ(run.err, WithDir(c.err, folder.dir()));
    // The device and the link stay what they were; only a successful run replaces
    // the regular output beside them.
    const FolderSnapshot after = folder.SnapshotWithout(
        c.exitCode == 0 ? std::vector<std::string>{"keep.f32"} : std::vector<std::string>{});
    // On success keep.f32 is dropped from both sides, as its content has to differ, and is checked
    // by itself below. On failure it stays in both, so any change to it breaks the comparison.
    FolderSnapshot expected = before;
    if (c.exitCode == 0) {
        expected.erase("keep.f32");
        EXPECT_NE(ReadFileText(folder / "keep.f32"), "old");
    }
    EXPECT_EQ(after, expected) << SnapshotDifference(expected, after);
}

INSTANTIATE_TEST_SUITE_P(Devices, RenderToolDeviceTargetTest, ::testing::ValuesIn(kDeviceTargets),
                         [](const ::testing::TestParamInfo<DeviceTarget>& param) {
                             return std::string(param.param.label);
                         });

TEST(RenderToolTargetTest, DevNullStaysADevice) {
    const OutputFolder folder;
    // Remembers which node /dev/null is. A tool that renamed a temporary onto it would leave a
    // regular file with another inode, which the checks at the end would notice.
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    const ChildResult run = RunRenderTool(
        {(folder / "in.dat").string(), "-o", "/dev/null", "--raw", "/dev/../dev/null"});
    // The same device twice is a collision; once is fine.
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    // /dev/zero accepts writes and discards them, so it serves as a second, different device.
    const ChildResult once =
        RunRenderTool({(folder / "in.dat").string(), "-o", "/dev/null", "--raw", "/dev/zero"});
    EXPECT_EQ(once.exitCode, 0) << Describe(once);
    EXPECT_EQ(once.err, "");
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(RenderToolTargetTest, APipeGetsTheWholeImageAndStaysAPipe) {
    const OutputFolder folder;
    Fifo(folder / "pipe.png");
    // The reader has to be started first: the tool's open of the pipe waits until someone reads,
    // and this test is itself blocked until the tool ends.
    const pid_t reader = StartPipeReader(folder / "pipe.png", folder / "received.png");
    const ChildResult run =
        RunRenderTool({(folder / "in.dat").string(), "-o", (folder / "pipe.png").string(), "--raw",
                       (folder / "out.f32").string()});
    // Collected only after the tool has ended. Its closing of the pipe is what gives the reader
    // its end of file.
    const ChildResult read = WaitForChild(reader);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(read.exitCode, 0) << Describe(read);
    ExpectImageOfTheVolume(folder / "received.png", folder / "out.f32");
    // The expected text is 16 characters long, so the cut compares type, mode and link count and
    // ignores whatever follows them.
    EXPECT_EQ(DescribeEntry(folder / "pipe.png").substr(0, 16), "600 links 1 pipe");
}

TEST(RenderToolTargetTest, ALinkIsKeptAndTheFileItLeadsToReplacedWithItsMode) {
    const OutputFolder folder;
    std::filesystem::create_directory(folder / "images");
    WriteBytes(folder / "images/private.png", {'o', 'l', 'd'});
    // Set explicitly, so that the mode to be kept does not depend on the umask or on how the file
    // was written.
    ASSERT_EQ(::chmod((folder / "images/private.png").c_str(), 0600), 0);
    // A second name for the same inode tells replacing from overwriting: a rename onto private.png
    // leaves the old bytes under backup.png, while writing in place would change both.
    std::filesystem::create_hard_link(folder / "images/private.png", folder / "images/backup.png");
    std::filesystem::create_symlink("images/private.png", folder / "scan.png");
    const ChildResult run =
        RunRenderTool({(folder / "in.dat").string(), "-o", (folder / "scan.png").string(), "--raw",
                       (folder / "out.f32").string()});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    // Linux reports mode 777 for every symbolic link. The link's text must also still be the
    // relative path it was made with.
    EXPECT_EQ(DescribeEntry(folder / "scan.png"), "777 links 1 link to images/private.png");
    ExpectImageOfTheVolume(folder / "images/private.png", folder / "out.f32");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "images/private.png").c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The other name of the old file keeps the old image, whole.
    EXPECT_EQ(ReadFileText(folder / "images/backup.png"), "old");
}

// A link another user left in a shared sticky folder such as /tmp is not followed:
// the kernel's protected-symlinks rule, kept even where the kernel does not.
TEST(RenderToolTargetTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    const OutputFolder folder;
    std::filesystem::create_directory(folder / "shared");
    // A separate chmod, because the umask applies when a folder is created. The rule concerns
    // folders that are both sticky and writable by everyone, so both are needed here.
    ASSERT_EQ(::chmod((folder / "shared").c_str(), 01777), 0);
    std::filesystem::create_symlink(folder / "victim", folder / "shared/scan.png");
    // lchown changes the owner of the link itself; chown would follow it and give away the victim.
    // The link's owner is now neither the user running the tool nor the folder's owner, which is
    // when the kernel's rule forbids following.
    ASSERT_EQ(::lchown((folder / "shared/scan.png").c_str(), 12345, 12345), 0);
    ExpectRefusedAndNothingChanged(
        folder, {"SharedLink",
                 {"-o", "DIR/shared/scan.png"},
                 "\"DIR/shared/scan.png\" cannot be written: it is a link of another user in a "
                 "shared folder"});
}

// ---- Outputs that are the same file as each other or as the volume ----

const Refusal kCollisions[] = {
    {"SameName",
     {"-o", "DIR/same", "--raw", "DIR/same"},
     "the outputs \"DIR/same\" and \"DIR/same\" are the same file"},
    {"SameExistingName",
     {"-o", "DIR/victim", "--raw", "DIR/victim"},
     "the outputs \"DIR/victim\" and \"DIR/victim\" are the same file"},
    {"DotDot",
     {"-o", "DIR/a/../same", "--raw", "DIR/same"},
     "the outputs \"DIR/a/../same\" and \"DIR/same\" are the same file"},
    {"LinkAndItsFile",
     {"-o", "DIR/link-to-victim", "--raw", "DIR/./victim"},
     "the outputs \"DIR/link-to-victim\" and \"DIR/./victim\" are the same file"},
    {"HardLinks",
     {"-o", "DIR/victim", "--raw", "DIR/hard-link"},
     "the outputs \"DIR/victim\" and \"DIR/hard-link\" are the same file"},
    {"PngIsTheVolume",
     {"-o", "DIR/in.dat"},
     "the output \"DIR/in.dat\" is the input \"DIR/in.dat\""},
    {"RawIsTheVolume",
     {"-o", "DIR/out.png", "--raw", "DIR/a/../in.dat"},
     "the output \"DIR/a/../in.dat\" is the input \"DIR/in.dat\""},
    {"LinkToTheVolume",
     {"-o", "DIR/link-to-in.dat"},
     "the output \"DIR/link-to-in.dat\" is the input \"DIR/in.dat\""},
};

class RenderToolCollisionTest : public ::testing::TestWithParam<Refusal> {};

// The cases need two kinds of comparison. DIR/same does not exist yet, so only its resolved path
// can show the collision; the hard link has a different path, so only the identity of the file
// can.
TEST_P(RenderToolCollisionTest, IsRefusedInOneLineAndNothingChanges) {
    const OutputFolder folder;
    // Must exist, or "DIR/a/.." would not resolve.
    std::filesystem::create_directory(folder / "a");
    std::filesystem::create_symlink("victim", folder / "link-to-victim");
    std::filesystem::create_symlink("in.dat", folder / "link-to-in.dat");
    std::filesystem::create_hard_link(folder / "victim", folder / "hard-link");
    ExpectRefusedAndNothingChanged(folder, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RenderToolCollisionTest, ::testing::ValuesIn(kCollisions),
                         RefusalName);

// The old fixed temporary of x.png was x.png.part; now they are two names like any.
TEST(RenderToolCollisionTest, NamesThatOnceSharedATemporaryAreBothWritten) {
    const OutputFolder folder;
    const ChildResult run =
        RunRenderTool({(folder / "in.dat").string(), "-o", (folder / "x.png").string(), "--raw",
                       (folder / "x.png.part").string()});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    // If one output had overwritten the other, either the PNG would not decode or the raw size
    // would not match it.
    ExpectImageOfTheVolume(folder / "x.png", folder / "x.png.part");
}

// ---- A failing output: every file stays as it was ----

const Refusal kFailingOutputs[] = {
    {"RawInAMissingFolder",
     {"-o", "DIR/keep.png", "--raw", "DIR/missing/x.f32"},
     "\"DIR/missing/x.f32\" cannot be written: No such file or directory"},
    {"RawIsAFolder",
     {"-o", "DIR/keep.png", "--raw", "DIR/a"},
     "\"DIR/a\" cannot be written: it is a folder"},
    {"RawOnAFullDevice",
     {"-o", "DIR/keep.png", "--raw", "/dev/full"},
     "\"/dev/full\" cannot be written: No space left on device"},
    {"PngOnAFullDevice",
     {"-o", "/dev/full", "--raw", "DIR/keep.f32"},
     "\"/dev/full\" cannot be written: No space left on device"},
    {"RawInAFolderWeMayNotWrite",
     {"-o", "DIR/keep.png", "--raw", "DIR/locked/x.f32"},
     "\"DIR/locked/x.f32\" cannot be written: Permission denied"},
};

class RenderToolFailingOutputTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RenderToolFailingOutputTest, LeavesTheOtherOutputUntouched) {
    // Root is not held back by permission bits, so the run would succeed. The other causes do not
    // depend on the user and are tested as root too.
    if (std::string(GetParam().label) == "RawInAFolderWeMayNotWrite" && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes into every folder";
    }
    const OutputFolder folder;
    // Old files for both kinds of output: most cases keep the PNG while the raw file fails, and
    // one keeps the raw file while the PNG fails. The good output must therefore not take its
    // final name until the other is known to have worked.
    WriteBytes(folder / "keep.png", {'o', 'l', 'd', '\n'});
    WriteBytes(folder / "keep.f32", {'o', 'l', 'd', '\n'});
    std::filesystem::create_directory(folder / "a");
    std::filesystem::create_directory(folder / "locked");
    // Replaces the whole mode with 0500: no new entry can be made in the folder, but it can still
    // be listed and entered.
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
    ExpectRefusedAndNothingChanged(folder, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Causes, RenderToolFailingOutputTest, ::testing::ValuesIn(kFailingOutputs),
                         RefusalName);

// ---- Standard output that fails: no file is left, and none is replaced ----

struct StandardOutputFailure {
    const char* label;
    std::vector<std::string> args; // after the volume DIR/in.dat
    bool closedPipe;               // otherwise standard output is /dev/full
    // A write to a pipe that nobody reads raises SIGPIPE, which ends a process that does not
    // handle it, so those runs have no exit code or message to compare.
    int signal;                    // the signal that ends the run, or 0 for exit 1
    std::string err;               // after "orvane-render: ", when it exits
};

void PrintTo(const StandardOutputFailure& c, std::ostream* os) {
    *os << c.label;
}

const StandardOutputFailure kStandardOutputFailures[] = {
    {"ImageIntoAClosedPipe", {"-o", "-", "--raw", "DIR/r.f32"}, true, SIGPIPE, ""},
    {"ImageIntoAFullDevice",
     {"-o", "-", "--raw", "DIR/r.f32"},
     false,
     0,
     "standard output cannot be written: No space left on device"},
    {"JsonIntoAFullDevice",
     {"-o", "DIR/x.png", "--json"},
     false,
     0,
     "standard output cannot be written"},
    {"JsonOverAnOldImage",
     {"-o", "DIR/keep.png", "--raw", "DIR/r.f32", "--json"},
     false,
     0,
     "standard output cannot be written"},
    {"JsonIntoAClosedPipe", {"-o", "DIR/keep.png", "--json"}, true, SIGPIPE, ""},
};

class RenderToolStandardOutputTest : public ::testing::TestWithParam<StandardOutputFailure> {};

TEST_P(RenderToolStandardOutputTest, FailsAndLeavesTheFolderAsItWas) {
    const StandardOutputFailure& c = GetParam();
    const OutputFolder folder;
    // Made for every case, though only some name it as their output; for the rest it is one more
    // file that must not change.
    WriteBytes(folder / "keep.png", {'o', 'l', 'd', '\n'});
    const FolderSnapshot before = folder.SnapshotWithout({});
    std::vector<std::string> args = {(folder / "in.dat").string(), "--quiet"};
    for (const std::string& arg : WithDir(c.args, folder.dir())) {
        args.push_back(arg);
    }
    const ChildResult run =
        c.closedPipe ? RunRenderToolIntoClosedPipe(args) : RunRenderTool(args, "/dev/full");
    if (c.signal != 0) {
        // Ending by the signal is required here: a tool that ignored it and exited with an error
        // would fail this check.
        EXPECT_FALSE(run.exited) << Describe(run);
        EXPECT_EQ(run.signal, c.signal) << Describe(run);
    } else {
        EXPECT_TRUE(run.exited) << Describe(run);
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_EQ(run.err, "orvane-render: " + c.err + "\n");
    }
    // No output is left out, so r.f32 and x.png must be absent and keep.png still the old one,
    // even where the image was fine and only the JSON text could not be delivered.
    const FolderSnapshot after = folder.SnapshotWithout({});
    EXPECT_EQ(after, before) << SnapshotDifference(before, after);
}

INSTANTIATE_TEST_SUITE_P(Ways, RenderToolStandardOutputTest,
                         ::testing::ValuesIn(kStandardOutputFailures),
                         [](const ::testing::TestParamInfo<StandardOutputFailure>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
