/*
 * Tells an output's format from its name and builds the numbered names of a series. The lookup for
 * -o tries the extension first and turns to the file system only when that fails, so a device
 * named with a known extension still gets that format.
 */
#include "cli/ImageFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

std::optional<ImageFormat> ImageFormatOf(const std::filesystem::path& path) {
    std::string extension = path.filename().extension().string();
    // std::tolower is undefined for negative values, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    static constexpr std::array<std::pair<const char*, ImageFormat>, 4> kExtensions = {{
        {".png", ImageFormat::GreyPng},
        {".tif", ImageFormat::FloatTiff},
        {".tiff", ImageFormat::FloatTiff},
        {".f32", ImageFormat::RawFloat32},
    }};
    for (const auto& [name, format] : kExtensions) {
        if (extension == name) {
            return format;
        }
    }
    return std::nullopt;
}

std::optional<ImageFormat> OutputFormatOf(const std::filesystem::path& path) {
    if (const auto format = ImageFormatOf(path)) {
        return format;
    }
    std::error_code error;
    // With an error code a missing path is an answer, not an exception.
    const auto status = std::filesystem::status(path, error);
    const bool device = !error && std::filesystem::exists(status) &&
                        !std::filesystem::is_regular_file(status) &&
                        !std::filesystem::is_directory(status);
    return path == "-" || device ? std::optional(ImageFormat::GreyPng) : std::nullopt;
}

std::filesystem::path NumberedName(const std::filesystem::path& pattern, int frame, int frames) {
    const std::filesystem::path name = pattern.filename();
    std::string number = std::to_string(frame);
    // Numbers start at 0, so 1000 frames end at 999 and three digits suffice.
    const std::size_t width = std::max<std::size_t>(3, std::to_string(frames - 1).size());
    // The min keeps the unsigned subtraction from wrapping when the number is wider.
    number.insert(0, width - std::min(width, number.size()), '0');
    const std::string numbered = name.stem().string() + "-" + number + name.extension().string();
    return pattern.parent_path() / numbered;
}
