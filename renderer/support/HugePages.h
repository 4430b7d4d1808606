#pragma once

#include <cstddef>

// Asks the kernel to back the 2 MiB-aligned part of [data, data + bytes) with huge
// pages. Random reads all over a spectrum of up to 1 GiB otherwise miss the TLB on
// nearly every tap. Must come before the memory is first touched; only advice, so
// failure is ignored.
void AdviseHugePages(void* data, std::size_t bytes) noexcept;
