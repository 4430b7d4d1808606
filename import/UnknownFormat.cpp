/*
 * Tells from a file's lowercased name and its first 512 bytes whether to return quietly or throw
 * an error saying what the file is. Signs of formats that are known but not read choose the more
 * specific message. Returning leaves the file to another reader; it does not mean the file was
 * recognised.
 */
#include "import/UnknownFormat.h"

#include "import/DataStream.h"
#include "import/HeaderText.h"
#include "renderer/VolumeLoadError.h"

#include <string>

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    // The length is tested first because the subtraction would wrap around for a name shorter than
    // the suffix.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What the file is, for the formats known by their signs but not read; empty for none.
std::string KnownButNotRead(const std::string& name, const std::string& start) {
    if (start.rfind("CDF\x01", 0) == 0 || start.rfind("CDF\x02", 0) == 0) {
        return "a MINC-1 file (NetCDF)";
    }
    if (start.rfind("\x89HDF\r\n\x1a\n", 0) == 0) {
        return "an HDF5 file (as MINC-2 writes)";
    }
    // The suffix alone decides, whatever the file holds, and is compared in lower case, so
    // "SCAN.PAR" must arrive as "scan.par".
    if (EndsWith(name, ".par") || EndsWith(name, ".rec") ||
        start.find("DATA DESCRIPTION FILE") != std::string::npos) {
        return "a Philips PAR/REC file";
    }
    return {};
}

} // namespace

void RefuseUnknownFormat(const std::filesystem::path& path) {
    const std::string name = ToLower(path.filename().string());
    if (EndsWith(name, ".dat")) {
        return;
    }
    std::string start;
    try {
        start = ReadFileStart(path, 512, DataCoding::Raw);
    } catch (const VolumeLoadError&) {
        return;
    }
    const std::string known = KnownButNotRead(name, start);
    if (!known.empty()) {
        throw VolumeLoadError(path, QuotedFileName(path) + " is " + known +
                                        ", a format that cannot be read (NIfTI, DICOM, NRRD, "
                                        "MetaImage, TIFF and .dat can)");
    }
    throw VolumeLoadError(path, QuotedFileName(path) +
                                    " is not a volume file of a known format (NIfTI, DICOM, NRRD, "
                                    "MetaImage, TIFF or .dat)");
}
