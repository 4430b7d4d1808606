// Files of every format that must be refused, through every open path but the window's
// (LoadFailureTest has that): OpenVolumeSource's check, the renderer's open step, and
// orvane-render. A file refused by the check leaves the renderer's volume as it was; a
// file whose data turn out bad only while loading leaves the renderer empty. Every
// message is one line naming the file.

#include "tests/import/Deflate.h"
#include "ImportTesting.h"

#include "import/DicomPixelDecode.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores `value` in the machine's own byte order, so the headers built here are little-endian on a
// little-endian machine. Going through memcpy allows offsets that are not aligned for T. A write
// past the end first grows the vector with zeros: a float put at 352 into a 352-byte header makes
// it 356 bytes long.
template <typename T> void Put(Bytes& bytes, std::size_t at, T value) {
    if (bytes.size() < at + sizeof value) {
        bytes.resize(at + sizeof value);
    }
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A little-endian NIfTI-1 header of one file for a 4 x 4 x 4 volume, voxels from 352 on.
Bytes NiftiHeader(std::int16_t datatype, std::int16_t bitpix) {
    // 348 bytes of header and four zero bytes that say no extension follows, which is why voxels
    // start at 352. The result ends right there: a case that wants voxels adds them with
    // WithFloats, and one that does not is a file too short for its own header.
    Bytes bytes(352, 0);
    Put<std::int32_t>(bytes, 0, 348);
    // The first entry is the number of dimensions, the next three the extents; the unused ones are
    // 1. The loop writes these from byte 40 on and, from byte 76 on, as many grid spacings of 1.
    const std::int16_t dims[8] = {3, 4, 4, 4, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        Put<std::int16_t>(bytes, 40 + 2 * static_cast<std::size_t>(i), dims[i]);
        Put<float>(bytes, 76 + 4 * static_cast<std::size_t>(i), 1.0f);
    }
    Put<std::int16_t>(bytes, 70, datatype);
    Put<std::int16_t>(bytes, 72, bitpix);
    Put<float>(bytes, 108, 352.0f);
    // Copies four bytes, so the terminating zero of the string goes in as well; it is part of the
    // NIfTI magic.
    std::memcpy(bytes.data() + 344, "n+1", 4);
    return bytes;
}

// Voxel i gets the value i, except for a NaN at index `nanAt`. In a 4 x 4 x 4 volume index 57 is 1
// + 4 * (2 + 4 * 3), the voxel (1, 2, 3) that the NaN case expects in its message. An index of
// `count` or more, such as 1000 for 64 voxels, leaves all values finite.
Bytes WithFloats(Bytes bytes, std::size_t count, std::size_t nanAt) {
    for (std::size_t i = 0; i < count; ++i) {
        const float value =
            i == nanAt ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i);
        Put<float>(bytes, 352 + 4 * i, value);
    }
    return bytes;
}

// With scl_slope and scl_inter as given.
Bytes WithScaling(Bytes bytes, float slope, float intercept) {
    Put<float>(bytes, 112, slope);
    Put<float>(bytes, 116, intercept);
    return bytes;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The preamble, "DICM" and `elements` as they stand.
Bytes DicomFile(const Bytes& elements) {
    Bytes bytes(128, 0);
    for (const char c : {'D', 'I', 'C', 'M'}) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    bytes.insert(bytes.end(), elements.begin(), elements.end());
    return bytes;
}

// Without its last `count` bytes.
Bytes CutEnd(Bytes bytes, std::size_t count) {
    // `count` must not exceed the size: the subtraction is unsigned and would wrap to a huge
    // length.
    bytes.resize(bytes.size() - count);
    return bytes;
}

// Ends without the blank line that closes a NRRD header, so that cases can add or leave out
// fields. Its 49 bytes enter into an expected message: the 28 bytes of "sizes: 4 4 4", "encoding:
// raw" and the blank line put the first voxel of short.nrrd at byte 77, and ten characters of data
// end the file at 87.
constexpr const char* kNrrdStart = "NRRD0004\ntype: short\ndimension: 3\nendian: little\n";

// `make` has to leave something called `file` in the test's folder. `message` is the complete text
// of the refusal, not a part of it, and is compared both with the exception and with what
// orvane-render prints after its own prefix. It names the file without its folder, which differs
// from run to run.
struct MalformedCase {
    const char* label;
    const char* file; // the path handed to the program, in the test's folder
    std::function<void(const TempDir&)> make;
    bool failsAtLoad; // passes the check; the data are bad
    const char* message;
};

// Lets googletest print a failing case by its label.
void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.label;
}

// The bytes move into the returned function, but `name` stays a bare pointer, so it must be a
// string literal or live as long as the case table does.
std::function<void(const TempDir&)> File(const char* name, Bytes bytes) {
    return [name, bytes = std::move(bytes)](const TempDir& dir) { WriteBytes(dir / name, bytes); };
}

// A copy of a test volume's file with the first `find` in it changed by `change`, which
// may also cut the file short: it gets the bytes and where `find` starts.
std::function<void(const TempDir&)>
Changed(const char* from, const char* name, const Bytes& find,
        const std::function<void(Bytes&, std::size_t)>& change) {
    // Copies `find` and `change` into the closure although they arrive as references: the table
    // passes temporaries, which are gone by the time a test calls the function. The source file
    // too is read at that later moment, not while the table is being built.
    return [=](const TempDir& dir) {
        Bytes bytes = ReadBytes(TestVolumes() / from);
        const auto at = std::search(bytes.begin(), bytes.end(), find.begin(), find.end());
        // A failed assertion returns from this lambda alone. The test that called it carries on,
        // without the changed file in its folder.
        ASSERT_NE(at, bytes.end()) << "not in " << from;
        change(bytes, static_cast<std::size_t>(at - bytes.begin()));
        WriteBytes(dir / name, bytes);
    };
}

// Byte `offset` from the start of `find` set to `value`.
std::function<void(Bytes&, std::size_t)> SetByte(std::size_t offset, std::uint8_t value) {
    // Counts from the match, not from the start of the file. With the pattern for (0028,0103)
    // found at byte 1000, SetByte(4, 'D') writes byte 1004 and turns the VR "US" into "DS".
    return [=](Bytes& bytes, std::size_t at) { bytes[at + offset] = value; };
}

// The patterns searched for in this slice contain the letters of the VR and tags with their low
// byte first, (0028,0103) being 28 00 03 01. It therefore has to stay a little-endian file with
// explicit VRs, or the patterns are not found.
constexpr const char* kDicomSlice = "dicom-cases/missing/slice0.dcm";
constexpr const char* kJpegSlice = "dicom-jpeg-lossless/IM0000.dcm";

// The recursive option is what lets a case copy a whole series folder; a single file is copied
// just the same.
std::function<void(const TempDir&)> Copy(const char* from, const char* name) {
    return [from, name](const TempDir& dir) {
        std::filesystem::copy(TestVolumes() / from, dir / name,
                              std::filesystem::copy_options::recursive);
    };
}

// The flag after `make` is failsAtLoad, and it must match the stage that notices the damage. A
// header that contradicts the file's length is refused by the check: 4 x 4 x 4 shorts need 128
// bytes, and short.mha has 74 bytes of header and 10 of data. A NaN among the voxels, or a gzip
// stream cut by 40 bytes behind a header that still unpacks, comes out only while voxels are read.
const MalformedCase kCases[] = {
    {"NiftiNoHeader", "short.nii", File("short.nii", Bytes(100, 0)), false,
     "\"short.nii\" is not a NIfTI file"},
    {"NiftiNoVoxels", "empty.nii", File("empty.nii", NiftiHeader(4, 16)), false,
     "\"empty.nii\" is too short: its voxels need 128 bytes from byte 352 on, but the file has "
     "352 bytes"},
    {"NiftiComplex", "complex.nii", File("complex.nii", NiftiHeader(32, 64)), false,
     "\"complex.nii\" holds voxels of type COMPLEX64, which cannot be shown (only scalar "
     "integers and floats)"},
    {"NiftiNan", "nan.nii", File("nan.nii", WithFloats(NiftiHeader(16, 32), 64, 57)), true,
     "\"nan.nii\" has a voxel that is not a finite number at (1, 2, 3)"},
    // The scaling as stored: nifticlib would read each of these as none.
    {"NiftiSlopeInfinite", "inf.nii",
     File("inf.nii", WithScaling(NiftiHeader(4, 16), std::numeric_limits<float>::infinity(), 0.0f)),
     false, "\"inf.nii\" has a scl_slope that is not a finite number (infinite)"},
    {"NiftiSlopeNanWithAnOffset", "nan-slope.nii",
     File("nan-slope.nii",
          WithScaling(NiftiHeader(4, 16), std::numeric_limits<float>::quiet_NaN(), -1024.0f)),
     false, "\"nan-slope.nii\" has a scl_slope that is not a finite number (NaN)"},
    {"NiftiInterceptNan", "nan-inter.nii",
     File("nan-inter.nii",
          WithScaling(NiftiHeader(4, 16), 2.0f, std::numeric_limits<float>::quiet_NaN())),
     false, "\"nan-inter.nii\" has a scl_inter that is not a finite number"},
    {"NiftiGzipDamaged", "damaged.nii.gz",
     File("damaged.nii.gz", Bytes{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 0xff, 0xff, 0xff}), false,
     "\"damaged.nii.gz\" is damaged: its compressed data cannot be decoded"},
    {"NiftiGzipCut", "cut.nii.gz",
     File("cut.nii.gz",
          CutEnd(Deflate(WithFloats(NiftiHeader(16, 32), 64, 1000), 15 + 16, Z_DEFAULT_COMPRESSION),
                 40)),
     true, "\"cut.nii.gz\" ended before all its voxels were read"},
    {"NrrdNoSizes", "sizes.nrrd",
     File("sizes.nrrd", Text(std::string(kNrrdStart) + "encoding: raw\n\n")), false,
     "\"sizes.nrrd\" has no \"sizes\" field"},
    {"NrrdAscii", "ascii.nrrd",
     File("ascii.nrrd",
          Text(std::string(kNrrdStart) + "sizes: 2 2 2\nencoding: ascii\n\n1 2 3 4 5 6 7 8\n")),
     false, "\"ascii.nrrd\" has data in the \"ascii\" encoding (raw and gzip can be read)"},
    {"NrrdShort", "short.nrrd",
     File("short.nrrd",
          Text(std::string(kNrrdStart) + "sizes: 4 4 4\nencoding: raw\n\n0123456789")),
     false,
     "\"short.nrrd\" is too short: its voxels need 128 bytes from byte 77 on, but the file has "
     "87 bytes"},
    {"NrrdBlock", "block.nrrd",
     File("block.nrrd", Text("NRRD0004\ntype: block\ndimension: 1\nsizes: 2\nencoding: raw\n\n")),
     false,
     "\"block.nrrd\" holds voxels of type \"block\", which cannot be shown (only scalar integers "
     "up to 32 bits and floats)"},
    {"NrrdDataFileMissing", "lost.nhdr",
     File("lost.nhdr",
          Text(std::string(kNrrdStart) + "sizes: 2 2 2\nencoding: raw\ndata file: lost.raw\n")),
     false, "\"lost.raw\" cannot be opened: No such file or directory"},
    {"MetaImageNoDimSize", "dims.mha",
     File("dims.mha", Text("ObjectType = Image\nNDims = 3\nElementType = MET_SHORT\n"
                           "ElementDataFile = LOCAL\n")),
     false, "\"dims.mha\" has no DimSize line"},
    {"MetaImageShort", "short.mha",
     File("short.mha", Text("NDims = 3\nDimSize = 4 4 4\nElementType = MET_SHORT\n"
                            "ElementDataFile = LOCAL\n0123456789")),
     false,
     "\"short.mha\" is too short: its voxels need 128 bytes from byte 74 on, but the file has 84 "
     "bytes"},
    {"MetaImageChannels", "rgb.mha",
     File("rgb.mha", Text("NDims = 2\nDimSize = 2 2\nElementNumberOfChannels = 3\n"
                          "ElementType = MET_UCHAR\nElementDataFile = LOCAL\n")),
     false, "\"rgb.mha\" holds several values per voxel, which cannot be shown"},
    {"MetaImageNoHeader", "text.mhd", File("text.mhd", Text("just some text\n")), false,
     "\"text.mhd\" is not a MetaImage file (no NDims and ElementDataFile lines)"},
    {"TiffCut", "cut.tif", File("cut.tif", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1}), false,
     "\"cut.tif\" is not a readable TIFF file"},
    {"TiffRgb", "rgb.tif", Copy("bad-tiff/rgb.tif", "rgb.tif"), false,
     "\"rgb.tif\" has 3 samples per pixel on page 1 (only grey images can be read)"},
    {"TiffPagesDiffer", "mixed.tif", Copy("bad-tiff/mixed.tif", "mixed.tif"), false,
     "\"mixed.tif\" has pages of different sizes or types (page 2 differs from page 1)"},
    {"TiffInt32", "int32.tif", Copy("bad-tiff/int32.tif", "int32.tif"), false,
     "\"int32.tif\" has 32-bit samples of format 2 on page 1 (8- and 16-bit integers and 32-bit "
     "floats can be read)"},
    {"DicomNotAnImage", "noise.dcm", File("noise.dcm", Bytes(300, 7)), false,
     "\"noise.dcm\" is not a DICOM file with a preamble (\"DICM\" at byte 128)"},
    // (0002,0001) OB claiming 2 GiB: GDCM would size the value before reading it.
    {"DicomLengthBeyondTheFile", "long.dcm",
     File("long.dcm",
          DicomFile({0x02, 0x00, 0x01, 0x00, 'O', 'B', 0, 0, 0xff, 0xff, 0xff, 0x7f, 0, 1})),
     false, "\"long.dcm\" has a malformed DICOM file meta group"},
    // A meta element without its VR, which GDCM reads by an assertion.
    {"DicomMetaWithoutVr", "novr.dcm",
     File("novr.dcm", DicomFile({0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0, 0, 0, 0})),
     false, "\"novr.dcm\" has a malformed DICOM file meta group"},
    // The element kinds GDCM reads by assertions: each ends the program when handed over.
    {"DicomValueOfAnotherVr", "vr.dcm",
     Changed(kDicomSlice, "vr.dcm", {0x28, 0x00, 0x03, 0x01, 'U', 'S'}, SetByte(4, 'D')), false,
     "\"vr.dcm\" has the DICOM element (0028,0103) stored as DS where US belongs"},
    {"DicomPartOfANumber", "odd.dcm",
     Changed(kDicomSlice, "odd.dcm", {0x28, 0x00, 0x10, 0x00, 'U', 'S', 2, 0}, SetByte(6, 3)),
     false,
     "\"odd.dcm\" has the DICOM element (0028,0010) of 3 bytes, which is not a whole number of "
     "US values"},
    // (0028,0002) renamed (0028,1101), a descriptor of three numbers, holding one.
    {"DicomFewerValuesThanItsTag", "few.dcm",
     Changed(kDicomSlice, "few.dcm", {0x28, 0x00, 0x02, 0x00, 'U', 'S'},
             [](Bytes& bytes, std::size_t at) {
                 // The element number is stored low byte first, so 1101 is written as 01 11. The
                 // VR and the length behind the tag stay as they are, which leaves one two-byte
                 // number under a tag that calls for three.
                 bytes[at + 2] = 0x01;
                 bytes[at + 3] = 0x11;
             }),
     false, "\"few.dcm\" has the DICOM element (0028,1101) holding 1 value where 3 belong"},
    // (0008,0060) made an item of the data set itself, outside any sequence.
    {"DicomItemOutsideASequence", "item.dcm",
     Changed(kDicomSlice, "item.dcm", {0x08, 0x00, 0x60, 0x00, 'C', 'S', 2, 0},
             [](Bytes& bytes, std::size_t at) {
                 // The item tag (FFFE,E000) followed by a four-byte length of 2; items have no VR.
                 // These eight bytes replace exactly the tag, VR and length of the old element, so
                 // its two-byte value becomes the item's content and the elements after it still
                 // start where they did.
                 const std::uint8_t item[] = {0xfe, 0xff, 0x00, 0xe0, 2, 0, 0, 0};
                 std::copy(std::begin(item), std::end(item),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at));
             }),
     false, "\"item.dcm\" has malformed DICOM sequences"},
    {"DicomOnlyTheMetaGroup", "meta.dcm",
     Changed(kDicomSlice, "meta.dcm", {0x02, 0x00, 0x00, 0x00, 'U', 'L', 4, 0},
             [](Bytes& bytes, std::size_t at) {
                 // The value of (0002,0000) is the number of bytes in the meta group after this
                 // element. The element itself takes 12 bytes, 8 of header and 4 of value. Found
                 // at byte 132, right behind "DICM", and holding 190, it cuts the file to 334
                 // bytes, the exact end of the group.
                 std::uint32_t length = 0;
                 std::memcpy(&length, bytes.data() + at + 8, 4);
                 bytes.resize(at + 12 + length);
             }),
     false, "\"meta.dcm\" has a DICOM file meta group and nothing after it"},
    {"DicomFewerPixelBytes", "pixels.dcm",
     Changed(kDicomSlice, "pixels.dcm", {0xe0, 0x7f, 0x10, 0x00, 'O', 'W'},
             [](Bytes& bytes, std::size_t at) {
                 // An OW element has two reserved bytes after its VR, so its four-byte length
                 // starts at offset 8. The full length is 96, which fits in the lowest byte, so
                 // changing that one byte is enough.
                 bytes[at + 8] = 94; // of 8 x 6 two-byte pixels
                 // Shortens the file by the same two bytes, so that the element still ends where
                 // the file does and the pixel count is what is wrong. This counts on the pixel
                 // data being the last element.
                 bytes.resize(bytes.size() - 2);
             }),
     true, "\"pixels.dcm\" has fewer pixel bytes than its image size needs"},
    // The RLE header of a 16-bit image: two segments, the first at byte 64.
    {"DicomRleSegmentCount", "segments.dcm",
     Changed("dicom-rle/IM0000.dcm", "segments.dcm", {2, 0, 0, 0, 64, 0, 0, 0}, SetByte(0, 3)),
     true,
     "\"segments.dcm\" has RLE-compressed pixel data of 3 segments where its pixel format has 2"},
    {"DicomRleSegmentOffset", "offset.dcm",
     Changed("dicom-rle/IM0000.dcm", "offset.dcm", {2, 0, 0, 0, 64, 0, 0, 0}, SetByte(4, 65)), true,
     "\"offset.dcm\" has malformed RLE-compressed pixel data"},
    // A JPEG stream without its Huffman table: GDCM's JPEG wrapper asserts on it, so
    // the pixels are decoded in a process of their own, which dies instead of us.
    {"DicomJpegWithoutItsTable", "dht.dcm",
     Changed(kJpegSlice, "dht.dcm", {0xff, 0xc4}, SetByte(0, 0xef)), true,
     "\"dht.dcm\" has pixel data that cannot be decoded"},
    {"DicomMissingSlice", "series", Copy("dicom-cases/missing", "series"), false,
     "\"series\" is missing a slice of its series between \"slice2.dcm\" and \"slice3.dcm\" (4 mm "
     "apart where the others are 2 mm)"},
};

class MalformedFileTest : public ::testing::TestWithParam<MalformedCase> {};

// Takes each bad file through the library and then through orvane-render, expecting the same
// message from both. The renderer starts with the reference volume loaded, because what remains of
// that volume afterwards tells a refusal by the check from a failure during loading.
TEST_P(MalformedFileTest, IsRefusedByNameAndLosesNothing) {
    const MalformedCase& c = GetParam();
    TempDir dir;
    c.make(dir);
    const std::filesystem::path path = dir / c.file;

    // The renderer's open step, on a renderer that shows a volume.
    CSpectrumRenderer renderer;
    renderer.SetThreadCount(2);
    renderer.OpenVolume(*OpenVolumeSource(TestVolumes() / "reference.dat"));
    ASSERT_TRUE(renderer.HasVolume());
    // Three bytes per pixel. The size is kept for the comparison after the refusal, when the image
    // must still have these bytes.
    const std::size_t pixels = std::size_t{3} * static_cast<std::size_t>(renderer.m_imageWidth) *
                               static_cast<std::size_t>(renderer.m_imageHeight);
    // A copy, since a pointer into the renderer would show the changed image if the failed open
    // had touched it.
    const std::vector<std::uint8_t> before(renderer.m_image.get(), renderer.m_image.get() + pixels);
    try {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(path);
        // Reached when OpenVolumeSource did not throw, which is right just for the cases whose
        // data are bad. A refusal by the check jumps straight to the handler, before the renderer
        // has seen the new source.
        EXPECT_TRUE(c.failsAtLoad) << "the check let it pass";
        renderer.OpenVolume(*source);
        ADD_FAILURE() << c.file << " loaded";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
        // Catches a line break in the table's own message too, which the comparison above would
        // accept.
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
    // Also catches a load case that the check refused too early: the message might match, but the
    // renderer would still hold the reference volume.
    if (c.failsAtLoad) {
        EXPECT_FALSE(renderer.HasVolume());
    } else {
        ASSERT_TRUE(renderer.HasVolume());
        EXPECT_EQ(
            std::vector<std::uint8_t>(renderer.m_image.get(), renderer.m_image.get() + pixels),
            before);
    }

    // orvane-render, with --info and rendering.
    for (const bool info : {false, true}) {
        std::vector<std::string> argv{ORVANE_RENDER_PATH, path.string()};
        if (info) {
            argv.emplace_back("--info");
        } else {
            // The output path lies in the test's folder, so the check at the end of the loop can
            // tell whether a refused file left an image behind.
            argv.insert(argv.end(), {"-o", (dir / "out.png").string()});
        }
        const ChildResult run = RunProgram(argv);
        EXPECT_TRUE(run.exited) << Describe(run);
        if (info && c.failsAtLoad) {
            // Describing reads no voxels, so bad voxels go unnoticed.
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        // A refusal means exit code 1, the one message line on standard error, nothing on standard
        // output and no image, not even a partial one.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "orvane-render: " + std::string(c.message) + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
}

// The JPEG case above is refused because its decoder runs apart: in this process the
// same decoding would have ended the test.
TEST(DicomDecoderTest, DiesOnTheJpegStreamWithoutItsTable) {
    TempDir dir;
    // Changed returns a function, which is called at once with the folder. Overwriting the first
    // byte of the FF C4 marker keeps the file's length, so the DICOM elements around the JPEG
    // stream still line up.
    Changed(kJpegSlice, "dht.dcm", {0xff, 0xc4}, SetByte(0, 0xef))(dir);
    // The size comes from the intact file and serves both runs, as the damage does not alter the
    // image size.
    const auto extent = OpenVolumeSource(TestVolumes() / kJpegSlice)->Shape().extent;
    const auto decode = [&](const std::filesystem::path& file) {
        return RunProgram({ORVANE_DICOM_DECODER_PATH, file.string(), std::to_string(extent[0]),
                           std::to_string(extent[1]), "16", "16", "1"});
    };
    const ChildResult broken = decode(dir / "dht.dcm");
    // Accepts either way of failing, being ended from outside its own exit or exiting with another
    // code than 0. What must not happen is a success or, as the next line checks, pixels on
    // standard output.
    EXPECT_FALSE(broken.exited && broken.exitCode == 0) << Describe(broken);
    EXPECT_EQ(broken.out, "");
    // The counterpart: the same arguments succeed on the intact file, so the failure above is due
    // to the stream and not to the call. The output is bare pixels, two bytes each.
    const ChildResult whole = decode(TestVolumes() / kJpegSlice);
    EXPECT_TRUE(whole.exited && whole.exitCode == 0) << Describe(whole);
    EXPECT_EQ(whole.out.size(), static_cast<std::size_t>(extent[0] * extent[1] * 2));
}

// One decoder serves a series; when a stream ends it, the next request starts another.
TEST(DicomDecoderTest, ServesRequestsAndIsStartedAgainAfterDying) {
    TempDir dir;
    Changed(kJpegSlice, "dht.dcm", {0xff, 0xc4}, SetByte(0, 0xef))(dir);
    const auto extent = OpenVolumeSource(TestVolumes() / kJpegSlice)->Shape().extent;
    // Describes the intact slice and is used for all requests below; fields not set here keep
    // their defaults.
    DicomPixelLayout layout;
    layout.width = static_cast<std::uint32_t>(extent[0]);
    layout.height = static_cast<std::uint32_t>(extent[1]);
    layout.pixelRepresentation = 1;
    DicomDecoderProcess decoder;
    const std::vector<std::byte> first = decoder.Decode(TestVolumes() / kJpegSlice, layout);
    EXPECT_EQ(first.size(), layout.Bytes());
    EXPECT_EQ(decoder.Decode(TestVolumes() / kJpegSlice, layout), first);
    // Decode reports a stream that kills the decoder, and likewise a file that does not exist, by
    // an empty result instead of an exception. Both come between good requests on purpose: the
    // last line shows that the same object recovers and gives the same bytes as at first.
    EXPECT_TRUE(decoder.Decode(dir / "dht.dcm", layout).empty());
    EXPECT_TRUE(decoder.Decode(dir / "missing.dcm", layout).empty());
    EXPECT_EQ(decoder.Decode(TestVolumes() / kJpegSlice, layout), first);
}

TEST(DicomDecoderTest, ADecoderThatCannotBeStartedIsNamed) {
    const char* before = std::getenv("ORVANE_DICOM_DECODER");
    // Copied before setenv is called, because that call may invalidate the string getenv returned.
    // From here on `before` serves only to tell whether the variable was set.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("ORVANE_DICOM_DECODER", "/nonexistent/orvane-dicom-decoder", 1);
    TempDir dir;
    const std::filesystem::path slice = dir / "alone.dcm";
    // Placed in a folder of its own, the slice has no neighbours to form a series with, so slice 0
    // is the one to read.
    std::filesystem::copy_file(TestVolumes() / kJpegSlice, slice);
    try {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(slice);
        // Room for the one slice that ReadSlice writes. Opening and reading share the try block,
        // so the test holds whichever of the two needs the decoder first.
        std::vector<float> voxels(
            static_cast<std::size_t>(source->Shape().extent[0] * source->Shape().extent[1]));
        source->ReadSlice(0, voxels.data());
        ADD_FAILURE() << "decoded without a decoder";
    } catch (const VolumeLoadError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "\"alone.dcm\" has JPEG-compressed pixels, and orvane-dicom-decoder, which "
                  "decodes them, cannot be started");
    }
    // The environment belongs to the whole process, so later tests would look for the nonexistent
    // decoder too. A variable that was unset is removed again, not set to an empty string, since
    // the two are different states.
    if (before != nullptr) {
        ::setenv("ORVANE_DICOM_DECODER", kept.c_str(), 1);
    } else {
        ::unsetenv("ORVANE_DICOM_DECODER");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MalformedFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MalformedCase>& param) {
                             // Labels become test names unchanged, so they must be unique and
                             // consist of letters, digits and underscores.
                             return std::string(param.param.label);
                         });

} // namespace
