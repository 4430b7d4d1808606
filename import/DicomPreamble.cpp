#include "import/DicomPreamble.h"

#include "import/DataStream.h"
#include "import/DicomValueCheck.h"
#include "renderer/VolumeLoadError.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kNoPreamble = "is not a DICOM file with a preamble (\"DICM\" at byte 128)";

// The meta group and the elements before the pixels are small; 256 KiB hold them.
constexpr std::size_t kMostMetaBytes = std::size_t{1} << 18;

std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

bool IsKnownVr(const char* vr) {
    static const char* const kVrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL",
                                       "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV", "OW",
                                       "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC",
                                       "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char* known : kVrs) {
        if (std::memcmp(vr, known, 2) == 0) {
            return true;
        }
    }
    return false;
}

bool HasLongLength(const char* vr) {
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* known : kLong) {
        if (std::memcmp(vr, known, 2) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string DicomStructureProblem(const std::filesystem::path& file) {
    std::string bytes;
    std::uint64_t fileSize = 0;
    try {
        bytes = ReadFileStart(file, kMostMetaBytes, DataCoding::Raw);
        fileSize = std::filesystem::file_size(file);
    } catch (const std::exception&) {
        return "cannot be read";
    }
    if (bytes.size() < 132 || bytes.compare(128, 4, "DICM") != 0) {
        return kNoPreamble;
    }
    const char* const badMeta = "has a malformed DICOM file meta group";
    std::string transferSyntax;
    std::size_t at = 132;
    std::int64_t previous = -1;
    std::size_t groupEnd = 0; // where the group length says the group ends, if it says
    while (at + 8 <= bytes.size() && Little(bytes, at, 2) == 0x0002) {
        const std::uint32_t element = Little(bytes, at + 2, 2);
        const char* vr = bytes.data() + at + 4;
        // The meta group's own elements, in ascending order, and nothing else.
        static const std::uint32_t kMetaElements[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x0010,
                                                      0x0012, 0x0013, 0x0016, 0x0017, 0x0018,
                                                      0x0026, 0x0027, 0x0028, 0x0100, 0x0102};
        if (std::find(std::begin(kMetaElements), std::end(kMetaElements), element) ==
                std::end(kMetaElements) ||
            static_cast<std::int64_t>(element) <= previous) {
            return badMeta;
        }
        previous = element;
        if (!IsKnownVr(vr) || std::memcmp(vr, "SQ", 2) == 0) {
            return badMeta;
        }
        std::size_t length = 0;
        if (HasLongLength(vr)) {
            if (at + 12 > bytes.size()) {
                return badMeta;
            }
            length = Little(bytes, at + 8, 4);
            at += 12;
        } else {
            length = Little(bytes, at + 6, 2);
            at += 8;
        }
        if (length > bytes.size() - at) {
            return badMeta;
        }
        if (std::string problem = DicomValueProblem(0x0002, static_cast<std::uint16_t>(element), vr,
                                                    static_cast<std::uint32_t>(length));
            !problem.empty()) {
            return problem;
        }
        if (element == 0x0000) {
            if (length != 4) {
                return badMeta;
            }
            groupEnd = at + 4 + Little(bytes, at, 4);
        }
        if (element == 0x0010) {
            transferSyntax = bytes.substr(at, length);
            while (!transferSyntax.empty() &&
                   (transferSyntax.back() == '\0' || transferSyntax.back() == ' ')) {
                transferSyntax.pop_back();
            }
        }
        at += length;
    }
    if (transferSyntax.empty() || (groupEnd != 0 && groupEnd != at)) {
        return badMeta;
    }
    // The data set's elements, as far as the bytes read reach: none may announce more
    // bytes than the file has (GDCM would allocate them first), and each must hold what
    // GDCM's typed reads expect. Only the implicit syntax and the big-endian one differ
    // from explicit little-endian here.
    const bool implicit = transferSyntax == "1.2.840.10008.1.2";
    if (transferSyntax == "1.2.840.10008.1.2.2") {
        return "is a big-endian DICOM file, which cannot be read";
    }
    // A deflated data set cannot be checked short of inflating it, and GDCM must not
    // see what was not checked.
    if (transferSyntax == "1.2.840.10008.1.2.1.99") {
        return "is a deflated DICOM file, which cannot be read";
    }
    // The bytes read are the whole file when it is this short; then every element must
    // end inside it (GDCM asserts on one cut short), and there must be one at least
    // (GDCM asserts on a file that ends with its meta group).
    const bool whole = bytes.size() == fileSize;
    const char* const cut = "ends inside a DICOM element";
    if (whole && at == bytes.size()) {
        return "has a DICOM file meta group and nothing after it";
    }
    // Sequences and items open here (end: where a defined length ends them): an item may
    // only stand in a sequence and a sequence hold only items, and each delimiter must
    // close what is open, as GDCM asserts.
    struct Open {
        bool sequence;
        std::uint64_t end;
    };
    constexpr std::uint64_t kUndefined = 0xffffffffu;
    const char* const nesting = "has malformed DICOM sequences";
    std::vector<Open> open;
    bool fragments = false;
    while (true) {
        while (!open.empty() && open.back().end != kUndefined && at >= open.back().end) {
            if (at > open.back().end) {
                return nesting; // an element ran past the end of its item or sequence
            }
            open.pop_back();
        }
        if (at >= bytes.size()) {
            break;
        }
        if (at + 8 > bytes.size()) {
            if (whole) {
                return cut;
            }
            break;
        }
        const std::uint32_t group = Little(bytes, at, 2);
        const std::uint32_t element = Little(bytes, at + 2, 2);
        const bool pixels = group == 0x7fe0 && element == 0x0010;
        const bool inSequence = !open.empty() && open.back().sequence;
        std::uint64_t length = 0;
        const char* vr = bytes.data() + at + 4;
        if (group == 0xfffe) {
            // Items and delimiters carry no VR in either syntax; a delimiter has no value.
            length = Little(bytes, at + 4, 4);
            at += 8;
            if ((element == 0xe0dd || element == 0xe00d) && length != 0) {
                return "has a DICOM delimiter with a value";
            }
            if (length != kUndefined && length > fileSize - std::min<std::uint64_t>(fileSize, at)) {
                return "has a DICOM element longer than the file";
            }
            if (fragments) {
                // Encapsulated pixels: items of compressed bytes up to the delimiter.
                if ((element != 0xe000 && element != 0xe0dd) || length == kUndefined) {
                    return "has malformed compressed pixel data";
                }
                fragments = element == 0xe000;
                at += static_cast<std::size_t>(length);
                continue;
            }
            if (element == 0xe000 && inSequence) {
                open.push_back({false, length == kUndefined ? kUndefined : at + length});
                continue;
            }
            // A delimiter closes an item (e00d) or a sequence (e0dd) of undefined length.
            const bool closes = !open.empty() && open.back().end == kUndefined &&
                                ((element == 0xe00d && !open.back().sequence) ||
                                 (element == 0xe0dd && open.back().sequence));
            if (!closes) {
                return nesting;
            }
            open.pop_back();
            continue;
        }
        if (fragments || inSequence) {
            return fragments ? "has malformed compressed pixel data" : nesting;
        }
        bool sequence = false;
        if (implicit) {
            length = Little(bytes, at + 4, 4);
            at += 8;
            sequence = !pixels && (length == kUndefined ||
                                   IsDicomSequenceTag(static_cast<std::uint16_t>(group),
                                                      static_cast<std::uint16_t>(element)));
        } else if (!IsKnownVr(vr)) {
            return "has a DICOM element without a known value representation";
        } else if (HasLongLength(vr)) {
            if (at + 12 > bytes.size()) {
                if (whole) {
                    return cut;
                }
                break;
            }
            length = Little(bytes, at + 8, 4);
            at += 12;
            sequence = std::memcmp(vr, "SQ", 2) == 0;
            if (length == kUndefined && !sequence && !pixels) {
                // Undefined lengths before the pixels belong to sequences, private ones too.
                return "has a DICOM element of undefined length that is not a sequence";
            }
        } else {
            length = Little(bytes, at + 6, 2);
            at += 8;
        }
        if (length != kUndefined && length > fileSize - std::min<std::uint64_t>(fileSize, at)) {
            return "has a DICOM element longer than the file";
        }
        if (std::string problem = DicomValueProblem(
                static_cast<std::uint16_t>(group), static_cast<std::uint16_t>(element),
                implicit ? nullptr : vr, static_cast<std::uint32_t>(length));
            !problem.empty()) {
            return problem;
        }
        if (pixels && length == kUndefined) {
            fragments = true;
        } else if (sequence) {
            open.push_back({true, length == kUndefined ? kUndefined : at + length});
        } else {
            at += static_cast<std::size_t>(length);
        }
    }
    if (whole && (fragments || !open.empty())) {
        return "ends inside a DICOM sequence";
    }
    return {};
}
