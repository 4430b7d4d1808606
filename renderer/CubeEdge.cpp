#include "renderer/CubeEdge.h"

#include <bit>
#include <initializer_list>

namespace {

bool HasOnlySmallFactors(std::int64_t value) noexcept {
    for (const std::int64_t factor : {2, 3, 5, 7}) {
        while (value % factor == 0) {
            value /= factor;
        }
    }
    return value == 1;
}

} // namespace

int SmoothEvenEdge(std::int64_t extent) noexcept {
    // Smooth numbers lie close together (at most about 2% apart above 500), so the
    // search takes a few steps.
    std::int64_t edge = extent + (extent & 1);
    while (!HasOnlySmallFactors(edge)) {
        edge += 2;
    }
    return static_cast<int>(edge);
}

int PaddedEdge(int extent) noexcept {
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(extent)));
}

int LargestDivisorUpTo(int count, int limit) noexcept {
    for (int block = limit < count ? limit : count; block > 1; --block) {
        if (count % block == 0) {
            return block;
        }
    }
    return 1;
}
