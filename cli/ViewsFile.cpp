/*
 * Turns a text of comma-separated number pairs into a list of views, complete or not at all: the
 * first bad line throws and nothing read so far is returned. ReadViewsFile picks standard input or
 * a file, makes the name used in messages and hands the stream to ReadViews. That gathers
 * characters into a line, and its takeLine step checks each finished line, stores the pair and
 * moves the line number on.
 */
#include "cli/ViewsFile.h"

#include "cli/OptionValues.h"
#include "util/DisplayText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace {

// A line longer than this is not a view; it also bounds what a file without line
// ends (a device, a binary) makes us hold.
constexpr std::size_t kMaxLineLength = 1000;

// Only builds the exception; the callers throw it.
std::runtime_error LineError(const std::string& name, int line, const std::string& problem) {
    return std::runtime_error(name + " line " + std::to_string(line) + ": " + problem);
}

} // namespace

std::vector<ViewPair> ReadViews(std::istream& in, const std::string& name,
                                const std::string& pairName) {
    std::vector<ViewPair> views;
    std::string line;
    // Counts from 1 and also moves past blank and # lines, so a message gives the number an editor
    // shows.
    int lineNumber = 1;
    const auto takeLine = [&]() {
        std::string_view text = line;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        text = TrimBlanks(text);
        if (!text.empty() && text.front() != '#') {
            const auto comma = text.find(',');
            // Without a comma, substr(0, npos) is the whole text, so "5" gives a first number but
            // no second and is refused below.
            const auto first = ParseFiniteNumber(TrimBlanks(text.substr(0, comma)));
            const auto second = comma == std::string_view::npos
                                    ? std::nullopt
                                    : ParseFiniteNumber(TrimBlanks(text.substr(comma + 1)));
            if (!first || !second) {
                throw LineError(name, lineNumber,
                                "needs two numbers as " + pairName + ", not \"" +
                                    EscapedForDisplay(text) + "\"");
            }
            // Tested before adding: a list of exactly kMaxViews is accepted, and blank or # lines
            // after it do no harm.
            if (views.size() == static_cast<std::size_t>(kMaxViews)) {
                throw LineError(name, lineNumber,
                                "more than " + std::to_string(kMaxViews) + " views");
            }
            views.emplace_back(*first, *second);
        }
        line.clear();
        ++lineNumber;
    };
    // Read by character rather than by getline, so that the length limit applies while a line
    // grows. A line of 1000 characters passes if its line end comes next; a 1001st character
    // throws.
    for (auto c = std::istreambuf_iterator<char>(in); c != std::istreambuf_iterator<char>(); ++c) {
        if (*c == '\n') {
            takeLine();
        } else if (line.size() == kMaxLineLength) {
            throw LineError(name, lineNumber,
                            "longer than " + std::to_string(kMaxLineLength) + " characters");
        } else {
            line += *c;
        }
    }
    if (in.bad()) {
        throw std::runtime_error(name + " cannot be read: " + std::strerror(errno));
    }
    // The last line may lack a line end.
    if (!line.empty()) {
        takeLine();
    }
    if (views.empty()) {
        throw std::runtime_error(name + " holds no views (one " + pairName + " per line)");
    }
    return views;
}

std::vector<ViewPair> ReadViewsFile(const std::string& path, const std::string& pairName) {
    if (path == "-") {
        return ReadViews(std::cin, "standard input", pairName);
    }
    std::string name(1, '"');
    name.append(EscapedForDisplay(std::filesystem::path(path).filename().string())).push_back('"');
    std::error_code error;
    // With an error code a failed check does not throw but counts as no folder, and the open below
    // then reports the reason. Folders are caught here because on Linux opening one for reading
    // can succeed.
    if (std::filesystem::is_directory(path, error)) {
        throw std::runtime_error(name + " is a folder, not a views file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(name + " cannot be opened: " + std::strerror(errno));
    }
    return ReadViews(in, name, pairName);
}
