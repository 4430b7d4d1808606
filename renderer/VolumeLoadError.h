#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

// The one error that leaves CSpectrumRenderer::LoadVolume. what() is a complete
// sentence for the user that names the file and the problem.
class VolumeLoadError : public std::runtime_error {
public:
    VolumeLoadError(std::filesystem::path path, const std::string& message)
        : std::runtime_error(message), m_path(std::move(path)) {}

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};
