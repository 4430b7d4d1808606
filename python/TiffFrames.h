#pragma once

// A volume's views written as float TIFFs, all or none (OutputSet), as orvane-render
// writes its series.

#include <filesystem>
#include <string>
#include <vector>

// Writes image k of `images` (paths.size() images of width x height floats, top row
// first, one after another) to paths[k]. Throws OutputError naming the file that failed;
// then none of them has been put in place.
void WriteFloatTiffs(const std::vector<std::filesystem::path>& paths, const float* images,
                     int width, int height, const std::string& description);
