#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Memory the renderer holds for a cube of edge n: spectrum, slice and image.
std::int64_t VolumeMemoryBytes(std::int64_t edge) noexcept;

// The message for a volume whose cube of edge `edge` does not fit in memory.
std::string MemoryMessage(const std::filesystem::path& path, int edge);

// What a load may plan to allocate: three quarters of the smaller of the kernel's
// estimate of available memory and what is left of this process's address-space limit,
// so that a plan never takes the last of either (the load's own smaller buffers, other
// programs on the machine). A very large number when neither is known.
std::int64_t AvailableMemoryBytes();
