// Files of several channels or time points, written by tifffile (ImageJ hyperstacks),
// nibabel (4-D NIfTI), teem's unu (4-D NRRD, raw and gzip) and by hand (4-D MetaImage
// after a header of its own and compressed): channel c and time point t hold the test
// volume plus 100 c + 10 t, so the voxels tell which one was read. Each case goes
// through the reader, the renderer's open step, orvane-render --info (the note names
// what was read and what was left) and orvane-render itself, whose image must be the
// renderer's. Files with voxels that are NaN or infinite read them as 0, say how many,
// and render finite images.

#include "ImportTesting.h"

#include "import/OpenVolumeSource.h"
#include "renderer/ImageRows.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The choice counts from 1 and 0 means not given, while channel and frame count from 0, because
// they feed the sums in Expected. So {2, 0} goes with channel 1, frame 0. An empty note means that
// the file must be read without any note.
struct ChoiceCase {
    const char* label;
    const char* file; // under the test volumes' "several" folder
    VolumeChoice choice;
    int channel; // read, from 0
    int frame;
    const char* note;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.label;
}

// Some rows pin what must not appear in the note: {1, 3} on a NIfTI file is accepted although the
// file has no channel axis, and only the volume is named. Likewise {0, 1} on channels.tif adds
// nothing about time points. Labels become test names, so they must be unique and hold only
// letters, digits or underscores.
const ChoiceCase kCases[] = {
    {"HyperstackFirst",
     "hyperstack.tif",
     {},
     0,
     0,
     "the first of 2 channels; the first of 3 time points"},
    {"HyperstackChannel2",
     "hyperstack.tif",
     {2, 0},
     1,
     0,
     "channel 2 of 2; the first of 3 time points"},
    {"HyperstackFrame3",
     "hyperstack.tif",
     {0, 3},
     0,
     2,
     "the first of 2 channels; time point 3 of 3"},
    {"HyperstackBoth", "hyperstack.tif", {2, 2}, 1, 1, "channel 2 of 2; time point 2 of 3"},
    {"ChannelsFirst", "channels.tif", {}, 0, 0, "the first of 3 channels"},
    {"ChannelsLast", "channels.tif", {3, 0}, 2, 0, "channel 3 of 3"},
    {"ChannelsFrame1", "channels.tif", {0, 1}, 0, 0, "the first of 3 channels"},
    {"UnnamedAxesAsSlices", "unnamed-axes.tif", {}, 0, 0, ""},
    {"NiftiFirst", "volumes.nii.gz", {}, 0, 0, "the first of 3 volumes"},
    {"NiftiFrame2", "volumes.nii.gz", {0, 2}, 0, 1, "volume 2 of 3"},
    {"NiftiFrame3", "volumes.nii.gz", {1, 3}, 0, 2, "volume 3 of 3"},
    {"NrrdFirst", "volumes.nrrd", {}, 0, 0, "the first of 3 volumes"},
    {"NrrdFrame3", "volumes.nrrd", {0, 3}, 0, 2, "volume 3 of 3"},
    {"NrrdGzipFrame2", "volumes-gzip.nrrd", {0, 2}, 0, 1, "volume 2 of 3"},
    {"MetaImageTrailingFirst", "trailing.mhd", {}, 0, 0, "the first of 3 volumes"},
    {"MetaImageTrailingFrame3", "trailing.mhd", {0, 3}, 0, 2, "volume 3 of 3"},
    {"MetaImageCompressedFrame2", "compressed.mha", {0, 2}, 0, 1, "volume 2 of 3"},
};

// Builds the voxels that a case must read from the plain reference volume, with the offset added
// to each one: channel 1 and frame 1 give +110. The offsets stay distinct as long as there are no
// more than ten frames, since frame 10 would equal the next channel.
std::vector<float> Expected(int channel, int frame) {
    const std::unique_ptr<CubeSource> dat = OpenVolumeSource(TestVolumes() / "reference.dat");
    std::vector<float> voxels = ReadAllVoxels(*dat);
    for (float& value : voxels) {
        value += static_cast<float>(100 * channel + 10 * frame);
    }
    return voxels;
}

// Turns a choice into the program's options, with the same counting from 1. A part left at 0 gives
// no option at all, so the program's own default is tested: {2, 0} becomes "--channel 2" and {}
// becomes nothing.
std::vector<std::string> ChoiceArguments(const VolumeChoice& choice) {
    std::vector<std::string> words;
    if (choice.channel > 0) {
        words.insert(words.end(), {"--channel", std::to_string(choice.channel)});
    }
    if (choice.frame > 0) {
        words.insert(words.end(), {"--frame", std::to_string(choice.frame)});
    }
    return words;
}

// Takes the bytes as floats in the byte order of this machine. The division drops a trailing part
// of a float, and the copy avoids reading floats through a byte pointer.
std::vector<float> ReadFloats(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

class SeveralVolumesTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(SeveralVolumesTest, ReadsTheChosenOneAndSaysWhichEverywhere) {
    const ChoiceCase& c = GetParam();
    const std::filesystem::path file = TestVolumes() / "several" / c.file;
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(file, c.choice);
    EXPECT_EQ(source->Shape().note, c.note);
    // The extent has three axes even for a 4-D file: the channels and time points must not show up
    // as more slices.
    EXPECT_EQ(source->Shape().extent, (std::array<std::int64_t, 3>{32, 20, 12}));
    EXPECT_EQ(ReadAllVoxels(*source), Expected(c.channel, c.frame));

    // The fast mode and no CT conversion, here and for orvane-render below.
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(2);
    // The source passed to OpenVolume is a temporary that is gone after that statement, so the
    // later mode changes depend on this opener to get at the file again.
    renderer.SetSourceOpener(OpenVolumeSource);
    renderer.SetRenderMode(RenderMode::Fast);
    renderer.SetCtConversion(false);
    renderer.OpenVolume(*OpenVolumeSource(file, c.choice));
    ASSERT_TRUE(renderer.HasVolume());
    EXPECT_EQ(renderer.Geometry().note, c.note);
    const std::vector<float> image = RealPartsTopFirst(renderer);
    // A change of mode reads the file again: the same channel and time point.
    renderer.SetRenderMode(RenderMode::Quality);
    // Going back to Fast makes the two images comparable value by value, and the way there and
    // back takes two mode changes. A choice forgotten on reopening would show in the note or in
    // the image.
    renderer.SetRenderMode(RenderMode::Fast);
    EXPECT_EQ(renderer.Geometry().note, c.note);
    EXPECT_EQ(RealPartsTopFirst(renderer), image);

    TempDir dir;
    std::vector<std::string> info{ORVANE_RENDER_PATH, file.string(), "--info"};
    const std::vector<std::string> choice = ChoiceArguments(c.choice);
    info.insert(info.end(), choice.begin(), choice.end());
    const ChildResult described = RunProgram(info);
    ASSERT_TRUE(described.exited && described.exitCode == 0) << described.err;
    // With a note expected, the closing line break makes the whole line match, so a longer note
    // fails. With none expected, the bare prefix is searched for, so that a note of any text is
    // found and fails the comparison below.
    const std::string noteLine =
        std::string(c.note).empty() ? "\nnote: " : "\nnote: " + std::string(c.note) + "\n";
    EXPECT_EQ(described.out.find(noteLine) != std::string::npos, !std::string(c.note).empty())
        << described.out;

    // Thread count, mode and CT conversion repeat the renderer's settings above, because the raw
    // floats are compared exactly and not within a tolerance.
    std::vector<std::string> render{ORVANE_RENDER_PATH,
                                    file.string(),
                                    "-o",
                                    (dir / "out.png").string(),
                                    "--raw",
                                    (dir / "out.f32").string(),
                                    "--threads",
                                    "2",
                                    "--fast",
                                    "--no-ct"};
    render.insert(render.end(), choice.begin(), choice.end());
    const ChildResult rendered = RunProgram(render);
    ASSERT_TRUE(rendered.exited && rendered.exitCode == 0) << rendered.err;
    EXPECT_EQ(ReadFloats(dir / "out.f32"), image);
}

INSTANTIATE_TEST_SUITE_P(Files, SeveralVolumesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& param) {
                             return std::string(param.param.label);
                         });

// Here the file is relative to the test volumes' root, not to the "several" folder as in
// ChoiceCase, so single volumes can be listed too.
struct MissingCase {
    const char* label;
    const char* file;
    VolumeChoice choice;
    const char* message;
};

void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.label;
}

// In {1, 4} the channel exists, so the time point must be the part that is refused. The rows also
// pin the wording: "1 volume" in the singular, and "one channel" for files without a channel axis.
const MissingCase kMissing[] = {
    {"HyperstackChannel3",
     "several/hyperstack.tif",
     {3, 0},
     "\"hyperstack.tif\" has no channel 3 (it has 2 channels)"},
    {"HyperstackFrame4",
     "several/hyperstack.tif",
     {1, 4},
     "\"hyperstack.tif\" has no time point 4 (it has 3 time points)"},
    {"StackFrame2",
     "uint16.tif",
     {0, 2},
     "\"uint16.tif\" has no time point 2 (it has 1 time point)"},
    {"NiftiFrame4",
     "several/volumes.nii.gz",
     {0, 4},
     "\"volumes.nii.gz\" has no volume 4 (it has 3 volumes)"},
    {"NiftiChannel2",
     "several/volumes.nii.gz",
     {2, 0},
     "\"volumes.nii.gz\" has no channel 2 (it has one channel)"},
    {"NrrdFrame2Of1", "raw.nrrd", {0, 2}, "\"raw.nrrd\" has no volume 2 (it has 1 volume)"},
    {"MetaImageFrame9",
     "several/trailing.mhd",
     {0, 9},
     "\"trailing.mhd\" has no volume 9 (it has 3 volumes)"},
    {"DatFrame2", "reference.dat", {0, 2}, "\"reference.dat\" has no volume 2 (it has 1 volume)"},
    {"DicomChannel2", "dicom", {2, 0}, "\"dicom\" has no channel 2 (it has one channel)"},
};

class MissingChoiceTest : public ::testing::TestWithParam<MissingCase> {};

// Asks for a volume that does not exist, first through the reader and then through the program
// with and without --info. The program must print the reader's message behind its own name.
TEST_P(MissingChoiceTest, IsRefusedByName) {
    const MissingCase& c = GetParam();
    const std::filesystem::path file = TestVolumes() / c.file;
    try {
        OpenVolumeSource(file, c.choice);
        // This records the failure without leaving the test, so the program runs below are still
        // checked.
        ADD_FAILURE() << "opened";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    TempDir dir;
    for (const bool info : {false, true}) {
        std::vector<std::string> argv{ORVANE_RENDER_PATH, file.string()};
        if (info) {
            argv.emplace_back("--info");
        } else {
            argv.insert(argv.end(), {"-o", (dir / "out.png").string()});
        }
        const std::vector<std::string> choice = ChoiceArguments(c.choice);
        argv.insert(argv.end(), choice.begin(), choice.end());
        const ChildResult run = RunProgram(argv);
        EXPECT_TRUE(run.exited && run.exitCode == 1) << Describe(run);
        EXPECT_EQ(run.err, "orvane-render: " + std::string(c.message) + "\n");
        // A refused choice must leave no image behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MissingChoiceTest, ::testing::ValuesIn(kMissing),
                         [](const ::testing::TestParamInfo<MissingCase>& param) {
                             return std::string(param.param.label);
                         });

// The places (x fastest) where write_test_volumes.py put NaN and infinities.
std::vector<std::size_t> NonFinitePlaces() {
    // Reading stops at the end or at the first word that is not a number. A file that cannot be
    // opened gives an empty list, which the caller catches by checking the count.
    std::ifstream in(TestVolumes() / "nonfinite" / "places.txt");
    std::vector<std::size_t> places;
    for (std::size_t place = 0; in >> place;) {
        places.push_back(place);
    }
    return places;
}

class NonFiniteVoxelTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NonFiniteVoxelTest, AreReadAsZeroCountedAndRenderFinite) {
    const std::filesystem::path file = TestVolumes() / "nonfinite" / GetParam();
    const std::vector<std::size_t> places = NonFinitePlaces();
    ASSERT_EQ(places.size(), 8u);
    std::vector<float> expected = Expected(0, 0);
    for (const std::size_t place : places) {
        // A place is x + 32 * (y + 20 * z) in the 32 x 20 x 12 volume: 700 is x 28, y 1, z 1.
        expected[place] = 0.0f;
    }
    const std::unique_ptr<CubeSource> source = OpenVolumeSource(file);
    // NaN compares unequal even to itself, so a single one left in the voxels fails this. The note
    // is asked for after the whole volume has been read, when all 8 places have been met.
    EXPECT_EQ(ReadAllVoxels(*source), expected);
    const std::string note = "8 voxels that are NaN or infinite were read as 0";
    EXPECT_EQ(source->ReadNote(), note);

    CSpectrumRenderer renderer;
    renderer.SetThreadCount(2);
    renderer.SetSourceOpener(OpenVolumeSource);
    for (const RenderMode mode : {RenderMode::Fast, RenderMode::Quality}) {
        renderer.SetRenderMode(mode);
        renderer.OpenVolume(*OpenVolumeSource(file));
        ASSERT_TRUE(renderer.HasVolume());
        EXPECT_EQ(renderer.Geometry().note, note);
        // A NaN or infinity spreads through any sum it enters, so finite pixels show that the
        // replaced values reached the renderer in both modes.
        for (const float value : RealPartsTopFirst(renderer)) {
            ASSERT_TRUE(std::isfinite(value));
        }
    }

    TempDir dir;
    const ChildResult run =
        RunProgram({ORVANE_RENDER_PATH, file.string(), "-o", (dir / "out.png").string(), "--raw",
                    (dir / "out.f32").string()});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    // The replaced voxels are reported on the error stream, yet the exit code stays 0. The
    // comparison is exact, so nothing else may be printed there.
    EXPECT_EQ(run.err, "orvane-render: \"" + std::string(GetParam()) + "\": " + note + "\n");
    for (const float value : ReadFloats(dir / "out.f32")) {
        ASSERT_TRUE(std::isfinite(value));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NonFiniteVoxelTest,
                         ::testing::Values("nan.nii", "nan.tif", "nan.nrrd"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             // GoogleTest does not allow a dot in a test name, so "nan.nii"
                             // becomes "nan_nii". Only the first dot is replaced, and a name
                             // without one would index out of range.
                             name[name.find('.')] = '_';
                             return name;
                         });

} // namespace
