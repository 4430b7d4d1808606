#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

// The one error that leaves a volume's reader and CSpectrumRenderer::LoadVolume. what()
// is a complete sentence for the user that names the file and the problem.
class VolumeLoadError : public std::runtime_error {
public:
    VolumeLoadError(std::filesystem::path path, const std::string& message)
        : std::runtime_error(message), m_path(std::move(path)) {}

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// The file's name as messages show it, in double quotes; a folder's own name for a
// path that ends in a separator.
std::string QuotedFileName(const std::filesystem::path& path);

// A count with thousands separators, as messages show it: 524294 gives "524,294".
std::string FormatCount(std::int64_t value);
