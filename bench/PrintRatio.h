#pragma once

#include <cstdio>

// One line of a benchmark summary: numerator / denominator beside its target, or a note
// that it was not measured (a median of 0, or a failed measurement).
inline void PrintRatio(const char* label, double numerator, double denominator,
                       const char* target) {
    if (numerator <= 0.0 || denominator <= 0.0) {
        std::printf("  %-68s   (not measured)\n", label);
        return;
    }
    std::printf("  %-68s %8.2f   target %s\n", label, numerator / denominator, target);
}
