/*
 * Starts the render tool in a child process and turns the files it wrote into values that tests
 * can compare. Nothing is kept between calls: a test runs the tool, then hands each output path to
 * the reader for its format. A reader that cannot open its file records a test failure and returns
 * an empty result, so the test goes on and its caller must expect empty data.
 */
#include "tests/cli/BatchFiles.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

ChildResult RunRender(const std::vector<std::string>& args, const std::filesystem::path& input) {
    std::vector<std::string> argv;
    if (!input.empty()) { // the shell's $0 is the tool, $1 the input
        // The shift drops the input path, so "$@" holds only the tool's own arguments, and exec
        // puts the tool in the shell's place, so the exit status is the tool's. The quotes keep
        // paths with spaces whole.
        argv = {"/bin/sh", "-c", "f=$1; shift; exec \"$0\" \"$@\" <\"$f\""};
    }
    argv.emplace_back(ORVANE_RENDER_PATH);
    if (!input.empty()) {
        argv.push_back(input.string());
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> PngTexts(const std::filesystem::path& path) {
    std::map<std::string, std::string> texts;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << path << " cannot be opened";
        return texts;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, so the failure path also
    // reaches the cleanup below.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << path << " is not a PNG libpng can read";
    } else {
        png_init_io(png, file);
        // Reads only up to the image data, so a text chunk stored after the pixels is not found.
        png_read_info(png, info);
        png_textp text = nullptr;
        int count = 0;
        png_get_text(png, info, &text, &count);
        for (int i = 0; i < count; ++i) {
            // libpng fills itxt_length for iTXt entries and text_length for tEXt, leaving the
            // other zero.
            texts[text[i].key] = std::string(
                text[i].text, text[i].itxt_length > 0 ? text[i].itxt_length : text[i].text_length);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return texts;
}

FloatTiff ReadFloatTiff(const std::filesystem::path& path) {
    FloatTiff image;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        ADD_FAILURE() << path << " is not a TIFF libtiff can read";
        return image;
    }
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t format = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    char* description = nullptr;
    // The string belongs to libtiff, so it is copied before TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) == 1) {
        image.description = description;
    }
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
    image.values.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        EXPECT_EQ(TIFFReadScanline(tiff, image.values.data() + std::size_t{row} * image.width, row),
                  1);
    }
    TIFFClose(tiff);
    return image;
}

std::vector<float> RawFloats(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    // Whole floats only: 10 bytes give 2 values.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

GreyPixels ReadGreyPixels(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    GreyPixels grey;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << " is not a PNG libpng can read";
        return grey;
    }
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, 0u) << "not greyscale";
    // Must follow the colour check, which needs the file's own format, and precede PNG_IMAGE_SIZE,
    // which then counts one byte per pixel.
    image.format = PNG_FORMAT_GRAY;
    grey.width = static_cast<int>(image.width);
    grey.height = static_cast<int>(image.height);
    grey.rows.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, grey.rows.data(), 0, nullptr), 0);
    return grey;
}

std::string WithDir(const std::string& text, const std::filesystem::path& dir) {
    std::string result = text;
    // Each search starts from the front again, so `dir` must not itself contain the mark.
    for (auto at = result.find("{dir}"); at != std::string::npos; at = result.find("{dir}")) {
        result.replace(at, 5, dir.string());
    }
    return result;
}
