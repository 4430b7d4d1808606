/*
 * Judges one data element by its header alone (tag, stored VR, declared length) against GDCM's
 * dictionary, without seeing the value's bytes. The VR is settled first, because the later checks
 * of undefined length, whole numbers and number count all depend on it. The first rule broken is
 * returned as words that follow a file's name, and an empty string means no objection. No state is
 * kept between calls.
 */
#include "import/DicomValueCheck.h"

#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmVR.h>

#include <cstdio>

namespace {

constexpr std::uint32_t kUndefinedLength = 0xffffffffu;

// The bytes of one number of a binary value representation; 0 for text and byte strings.
unsigned NumberBytes(gdcm::VR::VRType vr) {
    // The dictionary's mixed entries such as US_SS need no decision here, since their alternatives
    // all use two-byte numbers.
    switch (vr) {
    case gdcm::VR::US:
    case gdcm::VR::SS:
    case gdcm::VR::OW:
    case gdcm::VR::US_SS:
    case gdcm::VR::US_SS_OW:
    case gdcm::VR::US_OW:
        return 2;
    case gdcm::VR::UL:
    case gdcm::VR::SL:
    case gdcm::VR::FL:
    case gdcm::VR::AT:
    case gdcm::VR::OF:
    case gdcm::VR::OL:
        return 4;
    case gdcm::VR::FD:
    case gdcm::VR::OD:
    case gdcm::VR::SV:
    case gdcm::VR::UV:
    case gdcm::VR::OV:
        return 8;
    default:
        return 0;
    }
}

// Whether GDCM reads the value as a fixed number of numbers (the O* strings it does not).
bool IsNumberList(gdcm::VR::VRType vr) {
    // US_SS_OW and US_OW are left out too, as their value may be an OW string; they get only the
    // whole-number check.
    switch (vr) {
    case gdcm::VR::US:
    case gdcm::VR::SS:
    case gdcm::VR::US_SS:
    case gdcm::VR::UL:
    case gdcm::VR::SL:
    case gdcm::VR::FL:
    case gdcm::VR::FD:
    case gdcm::VR::AT:
    case gdcm::VR::SV:
    case gdcm::VR::UV:
        return true;
    default:
        return false;
    }
}

std::string ElementName(std::uint16_t group, std::uint16_t element) {
    char text[32];
    std::snprintf(text, sizeof text, "(%04X,%04X)", group, element);
    return std::string("the DICOM element ") + text;
}

} // namespace

std::string DicomValueProblem(std::uint16_t group, std::uint16_t element, const char* fileVr,
                              std::uint32_t length) {
    // Odd groups are private, so the standard dictionary cannot judge them.
    if (group % 2 != 0) {
        return {};
    }
    const gdcm::DictEntry& entry =
        gdcm::Global::GetInstance().GetDicts().GetDictEntry(gdcm::Tag(group, element));
    const gdcm::VR expected = entry.GetVR();
    if (expected == gdcm::VR::INVALID) {
        return {};
    }
    // An explicit VR decides how the value is read, unless it is UN, which GDCM reads by
    // the dictionary's.
    gdcm::VR::VRType vr = expected;
    // Null means the file states no VR, and the dictionary's stands. Only two characters are read,
    // so no terminator is needed.
    if (fileVr != nullptr) {
        const char letters[3] = {fileVr[0], fileVr[1], '\0'};
        const gdcm::VR::VRType stored = gdcm::VR::GetVRTypeFromFile(letters);
        if (stored != gdcm::VR::UN) {
            if (stored == gdcm::VR::INVALID || !expected.Compatible(stored)) {
                return "has " + ElementName(group, element) + " stored as " +
                       std::string(letters, 2) + " where " + gdcm::VR::GetVRString(expected) +
                       " belongs";
            }
            vr = stored;
        }
    }
    // This must precede the arithmetic below: 0xffffffff is odd and would be reported as a broken
    // number list. Pixel data is exempt because compressed frames are stored with undefined
    // length.
    if (length == kUndefinedLength) {
        if (vr != gdcm::VR::SQ && !(group == 0x7fe0 && element == 0x0010)) {
            return "has " + ElementName(group, element) +
                   " of undefined length, which only a sequence may have";
        }
        return {};
    }
    const unsigned size = NumberBytes(vr);
    // Text has size 0 and skips the division. A US value of 5 bytes is refused, while an empty
    // value passes.
    if (size > 1 && length % size != 0) {
        return "has " + ElementName(group, element) + " of " + std::to_string(length) +
               " bytes, which is not a whole number of " + gdcm::VR::GetVRString(vr) + " values";
    }
    const unsigned least = entry.GetVM().GetLength();
    // Only too few numbers are refused: 4 bytes of US hold 2 values, which fails where 3 belong.
    // IsNumberList comes first and guarantees a nonzero divisor.
    if (IsNumberList(vr) && length > 0 && least > 0 && length / size < least) {
        const std::uint32_t count = length / size;
        return "has " + ElementName(group, element) + " holding " + std::to_string(count) +
               (count == 1 ? " value" : " values") + " where " + std::to_string(least) + " belong";
    }
    return {};
}

bool IsDicomSequenceTag(std::uint16_t group, std::uint16_t element) {
    return gdcm::Global::GetInstance().GetDicts().GetDictEntry(gdcm::Tag(group, element)).GetVR() ==
           gdcm::VR::SQ;
}
