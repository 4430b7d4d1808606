#pragma once

// The renderer's last image in the order files and screens use: top row first. The
// renderer's row 0 is drawn lowest on the screen.

#include <cstdint>
#include <vector>

class CSpectrumRenderer;

// One grey byte per pixel; empty with no volume.
std::vector<std::uint8_t> GreyRowsTopFirst(const CSpectrumRenderer& renderer);
// The real part of the slice at each pixel; empty with no volume.
std::vector<float> RealPartsTopFirst(const CSpectrumRenderer& renderer);
// The same into m_imageWidth * m_imageHeight values at `out`, for callers that own
// the memory the pixels go to.
void CopyGreyRowsTopFirst(const CSpectrumRenderer& renderer, std::uint8_t* out);
void CopyRealPartsTopFirst(const CSpectrumRenderer& renderer, float* out);
