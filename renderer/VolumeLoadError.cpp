/*
 * Builds the pieces of text that load-error messages show: a quoted file name and a grouped count.
 */
#include "renderer/VolumeLoadError.h"

#include "util/DisplayText.h"

std::string QuotedFileName(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    // A trailing separator leaves filename() empty: "/data/scan/" gives "scan" from its parent,
    // while "/" is shown whole.
    if (name.empty()) {
        name = path.parent_path().filename();
    }
    if (name.empty()) {
        name = path;
    }
    // Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) on the latter.
    std::string quoted(1, '"');
    quoted.append(EscapedForDisplay(name.string())).push_back('"');
    return quoted;
}

std::string FormatCount(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 524294, three digits remain at i = 3, so the comma goes there.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}
