#pragma once

// ORVANE_UNDER_ASAN is defined when the build runs under AddressSanitizer (GCC or
// clang), which reserves far more address space than the limits some tests set.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_UNDER_ASAN 1
#endif
#endif
