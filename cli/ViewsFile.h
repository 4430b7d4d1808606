#pragma once

// The views file of --views: one view per line, two numbers separated by a comma
// (drag steps DX,DY, or yaw,pitch in degrees). Blanks around the numbers, blank lines,
// lines starting with # and Windows line ends are allowed.

#include "cli/ImageFormat.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

using ViewPair = std::pair<float, float>;

// The most views a file may hold: one output file each.
inline constexpr int kMaxViews = kMaxOutputFiles;

// Reads every view from `in`, which `name` names in messages ("\"views.txt\"" or
// "standard input"), before
// any is used. `pairName` is what a line holds ("DX,DY"). Throws std::runtime_error
// naming the file and the line when a line is malformed, when the file holds no view,
// or more than kMaxViews.
std::vector<ViewPair> ReadViews(std::istream& in, const std::string& name,
                                const std::string& pairName);

// Reads the views file at `path`, or standard input for "-". Throws
// std::runtime_error as ReadViews does, and when the file cannot be read.
std::vector<ViewPair> ReadViewsFile(const std::string& path, const std::string& pairName);
