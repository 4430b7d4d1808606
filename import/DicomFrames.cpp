// The frames' attributes are read from GDCM's parse of the whole data set, as raw
// values that are parsed here: GDCM's typed reads assert on malformed values, and the
// file was checked element by element (nested sequences too) before GDCM saw it. Each
// attribute is looked for in the frame's own functional groups, then in the shared
// ones, then in the data set itself, as the enhanced image modules allow.

#include "import/DicomFrames.h"

#include "import/HeaderText.h"
#include "renderer/VolumeLoadError.h"

#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

const gdcm::Tag kSharedGroups(0x5200, 0x9229);
const gdcm::Tag kPerFrameGroups(0x5200, 0x9230);
const gdcm::Tag kPlanePosition(0x0020, 0x9113);
const gdcm::Tag kPlaneOrientation(0x0020, 0x9116);
const gdcm::Tag kPixelMeasures(0x0028, 0x9110);
const gdcm::Tag kValueTransformation(0x0028, 0x9145);
const gdcm::Tag kPosition(0x0020, 0x0032);
const gdcm::Tag kOrientation(0x0020, 0x0037);
const gdcm::Tag kPixelSpacing(0x0028, 0x0030);
const gdcm::Tag kSliceThickness(0x0018, 0x0050);
const gdcm::Tag kSlope(0x0028, 0x1053);
const gdcm::Tag kIntercept(0x0028, 0x1052);
const gdcm::Tag kGridFrameOffsets(0x3004, 0x000c);
const gdcm::Tag kDoseGridScaling(0x3004, 0x000e);

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& problem) {
    throw VolumeLoadError(path, QuotedFileName(path) + " " + problem);
}

std::string ElementName(const gdcm::Tag& tag) {
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", tag.GetGroup(), tag.GetElement());
    return text;
}

// The items of the sequence `tag` in `set`, when GDCM parsed it as one.
const gdcm::SequenceOfItems* Sequence(const gdcm::DataSet& set, const gdcm::Tag& tag) {
    if (!set.FindDataElement(tag)) {
        return nullptr;
    }
    const gdcm::DataElement& element = set.GetDataElement(tag);
    if (element.IsEmpty()) {
        return nullptr;
    }
    const auto* items = dynamic_cast<const gdcm::SequenceOfItems*>(&element.GetValue());
    return items != nullptr && items->GetNumberOfItems() > 0 ? items : nullptr;
}

// The text of `tag` in `set`; nullopt when it is absent or empty.
std::optional<std::string> TextOf(const gdcm::DataSet& set, const gdcm::Tag& tag) {
    if (!set.FindDataElement(tag)) {
        return std::nullopt;
    }
    const gdcm::ByteValue* value = set.GetDataElement(tag).GetByteValue();
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value->GetPointer(), value->GetLength());
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
        text.pop_back();
    }
    if (TrimSpaces(text).empty()) {
        return std::nullopt;
    }
    return text;
}

// "a\b\c" as numbers; empty when one is malformed or not finite.
std::vector<double> Numbers(const std::string& text) {
    return ParseNumberList(text, '\\');
}

// Where one frame's attributes are looked for, in order.
class FrameAttributes {
public:
    FrameAttributes(const gdcm::DataSet& top, const gdcm::DataSet* shared, const gdcm::DataSet* own)
        : m_top(top), m_shared(shared), m_own(own) {}

    // The value of `tag` inside the functional group `group`, or in the data set itself.
    std::optional<std::string> Text(const gdcm::Tag& group, const gdcm::Tag& tag) const {
        for (const gdcm::DataSet* groups : {m_own, m_shared}) {
            if (groups == nullptr) {
                continue;
            }
            if (const gdcm::SequenceOfItems* items = Sequence(*groups, group)) {
                if (std::optional<std::string> text =
                        TextOf(items->GetItem(1).GetNestedDataSet(), tag)) {
                    return text;
                }
            }
        }
        return TextOf(m_top, tag);
    }

private:
    const gdcm::DataSet& m_top;
    const gdcm::DataSet* m_shared;
    const gdcm::DataSet* m_own;
};

const gdcm::DataSet* FirstItem(const gdcm::DataSet& set, const gdcm::Tag& tag) {
    const gdcm::SequenceOfItems* items = Sequence(set, tag);
    return items != nullptr ? &items->GetItem(1).GetNestedDataSet() : nullptr;
}

// A rescale value that must be a finite number when it is there, and a slope not 0.
double RescaleNumber(const std::filesystem::path& file, const std::optional<std::string>& text,
                     const gdcm::Tag& tag, const char* name, double absent, bool slope) {
    if (!text) {
        return absent;
    }
    const std::vector<double> value = Numbers(*text);
    if (value.size() != 1) {
        Refuse(file, "has the DICOM element " + ElementName(tag) + " " + name + " " +
                         QuotedText(TrimSpaces(*text)) + ", which is not a finite number");
    }
    if (slope && value.front() == 0.0) {
        Refuse(file, "has the DICOM element " + ElementName(tag) + " " + name +
                         " 0, which would make every value the same");
    }
    return value.front();
}

} // namespace

DicomFrames ReadDicomFrames(const std::filesystem::path& file, std::int64_t frameCount) {
    if (frameCount < 1) {
        Refuse(file, "has an impossible number of frames " + std::to_string(frameCount));
    }
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    bool read = false;
    try {
        read = reader.Read();
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        Refuse(file, "cannot be read as a DICOM image");
    }
    const gdcm::DataSet& top = reader.GetFile().GetDataSet();
    const gdcm::DataSet* shared = FirstItem(top, kSharedGroups);
    const gdcm::SequenceOfItems* perFrame = Sequence(top, kPerFrameGroups);
    if (perFrame != nullptr &&
        perFrame->GetNumberOfItems() != static_cast<std::size_t>(frameCount)) {
        Refuse(file, "has " + std::to_string(perFrame->GetNumberOfItems()) +
                         " per-frame functional groups for " + std::to_string(frameCount) +
                         " frames");
    }
    std::vector<double> offsets;
    if (const std::optional<std::string> text = TextOf(top, kGridFrameOffsets)) {
        offsets = Numbers(*text);
        if (offsets.size() != static_cast<std::size_t>(frameCount)) {
            Refuse(file, "has a GridFrameOffsetVector of " + std::to_string(offsets.size()) +
                             " usable values for " + std::to_string(frameCount) + " frames");
        }
    }
    const std::optional<std::string> doseScaling = TextOf(top, kDoseGridScaling);
    // Each frame needs a position of its own: per-frame groups or offsets, whose count the
    // file's bytes bound (the announced number of frames alone does not).
    if (perFrame == nullptr && offsets.empty() && frameCount > 1) {
        Refuse(file, "holds " + std::to_string(frameCount) +
                         " frames without a position for each, so they cannot be placed as slices");
    }

    DicomFrames result;
    result.frames.resize(static_cast<std::size_t>(frameCount));
    std::size_t unplaced = 0;
    for (std::size_t f = 0; f < result.frames.size(); ++f) {
        const FrameAttributes attributes(
            top, shared,
            perFrame != nullptr ? &perFrame->GetItem(f + 1).GetNestedDataSet() : nullptr);
        const std::vector<double> orientation =
            Numbers(attributes.Text(kPlaneOrientation, kOrientation).value_or(""));
        if (orientation.size() != 6) {
            Refuse(file, "has a frame without a usable image orientation");
        }
        if (f == 0) {
            result.orientation = orientation;
            result.pixelSpacing =
                Numbers(attributes.Text(kPixelMeasures, kPixelSpacing).value_or(""));
            const std::vector<double> thickness =
                Numbers(attributes.Text(kPixelMeasures, kSliceThickness).value_or(""));
            result.sliceThickness =
                thickness.size() == 1 && thickness[0] > 0.0 ? thickness[0] : 0.0;
        } else if (orientation != result.orientation) {
            Refuse(file, "has frames of different image orientations");
        }
        std::vector<double> position =
            Numbers(attributes.Text(kPlanePosition, kPosition).value_or(""));
        DicomFrame& frame = result.frames[f];
        if (position.size() == 3 && !offsets.empty()) {
            // Offsets from the image position along the normal; absolute positions along it
            // when the first is not 0.
            const std::array<double, 3> normal = {
                orientation[1] * orientation[5] - orientation[2] * orientation[4],
                orientation[2] * orientation[3] - orientation[0] * orientation[5],
                orientation[0] * orientation[4] - orientation[1] * orientation[3]};
            const double along = offsets[0] == 0.0 ? offsets[f]
                                                   : offsets[f] - (position[0] * normal[0] +
                                                                   position[1] * normal[1] +
                                                                   position[2] * normal[2]);
            for (std::size_t i = 0; i < 3; ++i) {
                position[i] += along * normal[i];
            }
        } else if (position.size() == 3 && perFrame == nullptr && frameCount > 1) {
            position.clear(); // one position cannot place several frames
        }
        if (position.size() != 3) {
            ++unplaced;
            continue;
        }
        frame.position = {position[0], position[1], position[2]};
        if (doseScaling) {
            frame.slope =
                RescaleNumber(file, doseScaling, kDoseGridScaling, "DoseGridScaling", 1.0, true);
        } else {
            frame.slope = RescaleNumber(file, attributes.Text(kValueTransformation, kSlope), kSlope,
                                        "RescaleSlope", 1.0, true);
            frame.intercept = RescaleNumber(file, attributes.Text(kValueTransformation, kIntercept),
                                            kIntercept, "RescaleIntercept", 0.0, false);
        }
    }
    if (unplaced > 0) {
        Refuse(file, "holds " + std::to_string(frameCount) +
                         " frames without a position for each, so they cannot be placed as slices");
    }
    return result;
}
