/*
 * Converts between files and memory for two formats: grey PNGs through libpng's simplified API,
 * and headerless floats read straight into a vector. PNG failures throw, while a float file that
 * cannot be opened gives an empty vector.
 */
#include "tests/support/ImageFiles.h"

#include <png.h>

#include <fstream>
#include <stdexcept>
#include <string>

GreyImage ReadGreyPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error("cannot read PNG " + path.string());
    }
    if ((image.format & PNG_FORMAT_FLAG_COLOR) != 0) {
        // A successful begin holds libpng's read state until it is finished or freed, so leaving
        // early has to free it.
        png_image_free(&image);
        throw std::runtime_error(path.string() + " is not greyscale");
    }
    // Set after the header is read, to request 8-bit grey whatever the file's own depth, and
    // before PNG_IMAGE_SIZE, which depends on it: one byte per pixel, so 4 x 3 needs 12.
    image.format = PNG_FORMAT_GRAY;
    GreyImage grey;
    grey.width = static_cast<int>(image.width);
    grey.height = static_cast<int>(image.height);
    grey.rows.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, grey.rows.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot decode PNG " + path.string());
    }
    return grey;
}

void WriteGreyPngFile(const std::filesystem::path& path, const GreyImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_GRAY;
    // A row stride of 0 means rows packed without gaps, so image.rows must hold at least width *
    // height bytes.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rows.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot write PNG " + path.string());
    }
}

std::vector<float> ReadFloat32(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    // The stream was opened at its end, so its position is the size. The division drops a partial
    // value: 10 bytes give 2 floats.
    std::vector<float> values(size / sizeof(float));
    in.seekg(0);
    // The files are little-endian, as this host is.
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}
