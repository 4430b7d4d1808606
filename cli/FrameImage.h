#pragma once

// A frame's pixels copied out of the renderer, top row first as the view shows them,
// so that the renderer can go on to the next view while they are encoded.

#include <cstdint>
#include <vector>

class CSpectrumRenderer;

struct FrameImage {
    int width = 0;
    int height = 0;
    double pixelMillimetres = 1.0;  // the edge of a pixel, for the files' resolution
    std::vector<std::uint8_t> grey; // the image, when a PNG needs it
    std::vector<float> real;        // the slice's real parts, when a float output needs them
};

// The renderer's current image and/or real parts. The renderer's row 0 is drawn
// lowest, so it becomes the last row here.
FrameImage CopyFrameImage(const CSpectrumRenderer& renderer, bool withGrey, bool withReal);
