#pragma once

// The band a sampled volume's spectrum holds. Along an axis of E cells with its zero
// frequency at cell E / 2, positions 0 .. E (both ends included) are the frequencies
// up to that axis's Nyquist limit; beyond them the spectrum's periodic cells repeat
// the band, which a volume sampled on that axis does not contain. A slice that steps
// more than one cell per pixel along an axis (voxels coarser than the pixels) reaches
// past its band, and those samples get no weight: wrapped around, they would add the
// volume's spectrum a second time, shifted, and with it a copy of the volume.

// True when `position`, in cells from cell 0 of an axis of `extent` cells, lies within
// the band.
inline bool WithinBand(float position, int extent) noexcept {
    return position >= 0.0f && position <= static_cast<float>(extent);
}
