#pragma once

#include <cstdint>

// The cube edge for volumes that come through a CubeSource: the smallest even number
// not below `extent` whose only prime factors are 2, 3, 5 and 7. Such edges keep the
// transforms fast (FFTW's own codelets cover these factors) and the centring signs
// valid (they need an even edge), while wasting far less than the next power of two:
// 600 slices give a 600 cube, not 1024. Requires 1 <= extent <= 2^30.
int SmoothEvenEdge(std::int64_t extent) noexcept;

// The smallest power of two not below `extent` (1 gives 1, 3 gives 4, 65 gives 128):
// the cube edge of a volume whose shape asks for a power-of-two cube. Requires
// 1 <= extent <= 2^30.
int PaddedEdge(int extent) noexcept;

// Where the data start along an axis of a cube of edge `edge`: the data sit in the
// middle, and an odd surplus leaves the extra empty layer at the high end.
inline int PaddingOffset(int edge, int extent) noexcept {
    return (edge - extent) / 2;
}

// True for an edge that is a power of two (the sampler then wraps with a mask).
inline bool IsPowerOfTwo(int edge) noexcept {
    return edge > 0 && (edge & (edge - 1)) == 0;
}

// The largest divisor of `count` that is at most `limit`: the block size of a pass
// that must cover `count` items in equal blocks. Requires count >= 1 and limit >= 1.
int LargestDivisorUpTo(int count, int limit) noexcept;
