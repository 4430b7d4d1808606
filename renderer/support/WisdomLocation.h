#pragma once

#include <filesystem>

// Where the viewer and orvane-render remember FFTW's plans: the file
// "orvane-fftw-wisdom" in the folder "Local AppWizard-Generated Applications" of the
// user's settings directory ($XDG_CONFIG_HOME, or ~/.config). Empty when neither
// variable names an absolute directory.
std::filesystem::path DefaultWisdomPath();
