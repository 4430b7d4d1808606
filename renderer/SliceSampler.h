#pragma once

// Periodic sampling of the spectrum, one axis at a time.

// The taps along one axis of extent E for a sample position whose integer part
// (truncated toward zero, not floored) is t: tap k = -n/2 .. n/2-1 reads cell
// (2E + t - k) mod E with weight weights[k + n/2], n being the tap count that the
// weight function returned. For linear weights (f, 1 - f): cell t + 1 gets f and
// cell t gets 1 - f, both wrapped into 0 .. E-1.
struct AxisTaps {
    static constexpr int kMaxTaps = 4;
    int count = 0;
    int cell[kMaxTaps] = {};
    float weight[kMaxTaps] = {};
};

// The cell that tap k reads: (2E + t - k) mod E, for a dividend that is not negative
// (t >= -E). For an extent that is a power of two the remainder is a mask.
inline int WrappedTapCell(int truncated, int k, int extent) {
    return (2 * extent + truncated - k) & (extent - 1);
}
inline int WrappedTapCellAnyExtent(int truncated, int k, int extent) {
    return (2 * extent + truncated - k) % extent;
}

// Requires tapCount <= AxisTaps::kMaxTaps and t >= -E (positions the view frame can
// produce lie within N of the cube's centre).
inline AxisTaps MakeAxisTaps(int truncated, const float* weights, int tapCount, int extent) {
    AxisTaps taps;
    taps.count = tapCount;
    for (int k = -tapCount / 2; k < tapCount / 2; ++k) {
        const int slot = k + tapCount / 2;
        taps.cell[slot] = (extent & (extent - 1)) == 0
                              ? WrappedTapCell(truncated, k, extent)
                              : WrappedTapCellAnyExtent(truncated, k, extent);
        taps.weight[slot] = weights[slot];
    }
    return taps;
}
