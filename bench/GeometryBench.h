#pragma once

// The view under each volume geometry, so that the default path (power-of-two edge,
// unit spacing, no orientation) can be read side by side with the others: spacing-aware
// (1 x 1 x 2 mm voxels: scaled steps, band-limited sampling), oriented (the placement
// turns the steps), and an edge that is not a power of two (remainder wrapping).

#include "bench/BenchVolumes.h"

#include <string>

// Registers "Geometry/<kind>/N:<n>/threads:all" for n = 256 and 512 and each kind in
// kGeometryKinds; every one renders one oblique view of the phantom per iteration.
void RegisterGeometryBenchmarks(BenchVolumes& volumes, int threads, int repetitions);

inline constexpr const char* kGeometryKinds[] = {"default", "spacing-1x1x2", "oriented",
                                                 "edge-n-minus-32"};
