/*
 * Builds the path from the environment alone, neither creating the folder nor checking that it
 * exists.
 */
#include "renderer/support/WisdomLocation.h"

#include <cstdlib>

std::filesystem::path DefaultWisdomPath() {
    std::filesystem::path settings;
    // XDG base-directory rules ignore relative values.
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && std::filesystem::path(config).is_absolute()) {
        settings = config;
    } else if (const char* home = std::getenv("HOME");
               home != nullptr && std::filesystem::path(home).is_absolute()) {
        settings = std::filesystem::path(home) / ".config";
    } else {
        // Falling through with an empty path would make the result below relative to the working
        // directory.
        return {};
    }
    return settings / "Local AppWizard-Generated Applications" / "orvane-fftw-wisdom";
}
