#pragma once

#include "renderer/Complex.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

// Stores that go to memory without first reading the line into the cache: for passes
// over a cube far larger than any cache, whose every line is written whole, they halve
// the memory traffic. A worker must call StreamFence() before its results are read
// by another thread.

// Writes `value` to `target` past the cache.
inline void StreamStore(Complex* target, const Complex& value) noexcept {
#if defined(__x86_64__) && defined(__SSE2__)
    long long bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(target), bits);
#else
    *target = value;
#endif
}

// Writes `count` zeros from `target` on past the cache.
inline void StreamZero(Complex* target, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        StreamStore(target + i, Complex{0.0f, 0.0f});
    }
}

// Makes this thread's streaming stores visible to the others.
inline void StreamFence() noexcept {
#if defined(__x86_64__) && defined(__SSE2__)
    _mm_sfence();
#endif
}
