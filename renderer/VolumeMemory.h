#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Memory the renderer holds for a cube of edge n: spectrum, slice and image.
std::int64_t VolumeMemoryBytes(std::int64_t edge) noexcept;

// The message for a volume whose cube of edge `edge` does not fit in memory.
std::string MemoryMessage(const std::filesystem::path& path, int edge);

// What a new allocation can have before it fails or pushes the system into swap:
// the smaller of the kernel's estimate of available memory and what is left of this
// process's address-space limit. A very large number when neither is known.
std::int64_t AvailableMemoryBytes();
