#pragma once

// The frames of a multi-frame DICOM image as the slices of a volume: where each frame
// lies and how its values are rescaled. Enhanced images (Enhanced CT, MR and the like)
// say it in functional groups, each frame's own or those its frames share; an RT dose
// gives one image position and each frame's offset along the normal
// (GridFrameOffsetVector), and DoseGridScaling as the slope; other multi-frame images
// may state one position, which no second frame can share.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

struct DicomFrame {
    std::array<double, 3> position{};
    double slope = 1.0;
    double intercept = 0.0;
};

struct DicomFrames {
    std::vector<double> orientation;  // the six direction cosines every frame shares
    std::vector<double> pixelSpacing; // between rows, then columns; empty where unstated
    double sliceThickness = 0.0;      // 0 where unstated
    std::vector<DicomFrame> frames;   // in the file's order
};

// Requires `file` to have passed DicomStructureProblem. Throws VolumeLoadError naming
// the file when it cannot be read, a frame has no position or another orientation, or a
// rescale value is not a finite number (a slope not 0).
DicomFrames ReadDicomFrames(const std::filesystem::path& file, std::int64_t frameCount);
