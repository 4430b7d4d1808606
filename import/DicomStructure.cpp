// The walk reads only element headers: tag, VR where the encoding is explicit, and
// length. The file meta group (0002) is always explicit VR little endian; the data set
// follows the transfer syntax the meta group names. A value of undefined length, and a
// value that starts with an item tag, is entered rather than skipped, so the elements
// inside sequences are checked too. Two encodings are not walked and are left to GDCM:
// a deflated data set, and the contents of an undefined-length UN value (implicit VR
// inside explicit).

#include "import/DicomStructure.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace {

constexpr std::uint32_t kUndefinedLength = 0xffffffffU;
constexpr std::uint16_t kItemGroup = 0xfffe;
constexpr std::uint16_t kItem = 0xe000;
constexpr std::uint16_t kMetaGroup = 0x0002;
constexpr std::uint16_t kTransferSyntax = 0x0010;
constexpr std::uint16_t kPixelGroup = 0x7fe0;
constexpr std::uint16_t kPixelData = 0x0010;
constexpr std::uint64_t kPreambleBytes = 132;
// Elements before the pixel data are a few hundred; a walk this long is no real file.
constexpr int kMostElements = 1 << 20;

// VRs whose length is a 32-bit field after two reserved bytes.
bool HasLongLength(std::string_view vr) {
    static constexpr std::array<std::string_view, 13> kLong = {
        "OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const std::string_view each : kLong) {
        if (each == vr) {
            return true;
        }
    }
    return false;
}

bool IsVr(std::string_view vr) {
    return vr.size() == 2 && vr[0] >= 'A' && vr[0] <= 'Z' && vr[1] >= 'A' && vr[1] <= 'Z';
}

std::uint16_t Unsigned16(const std::uint8_t* b, bool big) {
    return static_cast<std::uint16_t>(big ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8));
}

std::uint32_t Unsigned32(const std::uint8_t* b, bool big) {
    const std::uint32_t low = Unsigned16(big ? b + 2 : b, big);
    const std::uint32_t high = Unsigned16(big ? b : b + 2, big);
    return (high << 16) | low;
}

class ElementWalk {
public:
    ElementWalk(std::ifstream& in, std::uint64_t size) : m_in(in), m_size(size) {}

    std::string Run() {
        std::uint64_t pos = kPreambleBytes;
        bool inMeta = true;
        for (int count = 0; count < kMostElements; ++count) {
            std::uint8_t head[12];
            if (pos == m_size) {
                return {};
            }
            if (pos + 8 > m_size || !ReadAt(pos, head, 8)) {
                return "ends inside a data element";
            }
            if (inMeta && Unsigned16(head, false) != kMetaGroup) {
                if (count == 0) {
                    return "has no file meta information";
                }
                inMeta = false;
                const std::string problem = ApplyTransferSyntax();
                if (!problem.empty() || m_deflated) {
                    return problem;
                }
            }
            const bool big = !inMeta && m_bigEndian;
            const bool explicitVr = inMeta || m_explicitVr;
            const std::uint16_t group = Unsigned16(head, big);
            const std::uint16_t element = Unsigned16(head + 2, big);
            if (group == kItemGroup) {
                // Items and delimiters: an item's content is walked as elements.
                pos += 8;
                continue;
            }
            std::uint64_t headerBytes = 8;
            std::uint32_t length = 0;
            const std::string_view vr(reinterpret_cast<const char*>(head + 4), 2);
            if (explicitVr) {
                if (!IsVr(vr)) {
                    return "has a data element without a value representation";
                }
                if (HasLongLength(vr)) {
                    if (pos + 12 > m_size || !ReadAt(pos, head, 12)) {
                        return "ends inside a data element";
                    }
                    headerBytes = 12;
                    length = Unsigned32(head + 8, big);
                } else {
                    length = Unsigned16(head + 6, big);
                }
            } else {
                length = Unsigned32(head + 4, big);
            }
            pos += headerBytes;
            if (length == kUndefinedLength) {
                if (explicitVr && vr == "UN") {
                    return {}; // implicit VR inside: GDCM's to read
                }
                continue; // a sequence or encapsulated pixel data: walk into it
            }
            if (length > m_size - pos) {
                return "is damaged: a data element claims more bytes than the file has";
            }
            if (group == kPixelGroup && element == kPixelData) {
                return {};
            }
            if (inMeta && element == kTransferSyntax) {
                m_transferSyntax.resize(length);
                if (length > 0 && !ReadAt(pos, m_transferSyntax.data(), length)) {
                    return "ends inside a data element";
                }
            }
            if (!StartsWithItem(pos, length, big)) {
                pos += length;
            }
        }
        return "has more data elements than any image";
    }

private:
    bool ReadAt(std::uint64_t pos, void* out, std::uint64_t count) {
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(pos));
        return static_cast<bool>(
            m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(count)));
    }

    bool StartsWithItem(std::uint64_t pos, std::uint32_t length, bool big) {
        std::uint8_t tag[4];
        return length >= 8 && ReadAt(pos, tag, 4) && Unsigned16(tag, big) == kItemGroup &&
               Unsigned16(tag + 2, big) == kItem;
    }

    // The encoding of the data set, from the meta group's transfer syntax.
    std::string ApplyTransferSyntax() {
        std::string uid = m_transferSyntax;
        while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) {
            uid.pop_back();
        }
        if (uid.empty()) {
            return "names no transfer syntax";
        }
        if (uid == "1.2.840.10008.1.2.1.99") {
            m_deflated = true;
        } else if (uid == "1.2.840.10008.1.2") {
            m_explicitVr = false;
        } else if (uid == "1.2.840.10008.1.2.2") {
            m_bigEndian = true;
        }
        return {};
    }

    std::ifstream& m_in;
    std::uint64_t m_size;
    std::string m_transferSyntax;
    bool m_explicitVr = true;
    bool m_bigEndian = false;
    bool m_deflated = false;
};

} // namespace

std::string DicomStructureProblem(const std::filesystem::path& path) noexcept {
    try {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        std::ifstream in(path, std::ios::binary);
        if (error || !in) {
            return "cannot be read";
        }
        char preamble[kPreambleBytes];
        if (size < kPreambleBytes || !in.read(preamble, sizeof preamble) ||
            std::memcmp(preamble + 128, "DICM", 4) != 0) {
            return "has no DICOM preamble";
        }
        ElementWalk walk(in, size);
        return walk.Run();
    } catch (const std::exception&) {
        // Only the few small strings of the walk allocate.
        return "cannot be read";
    }
}
