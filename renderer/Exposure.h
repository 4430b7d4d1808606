#pragma once

// Exposure: the first image of a volume picks an exponent from its brightest real
// part, and every later image of that volume maps real parts to grey with it.

#include <cstdint>

// A float truncated toward zero to a 32-bit integer, saturating outside its range
// (and 0 for NaN) instead of the undefined conversion.
std::int32_t TruncateToInt32(float value) noexcept;

// The exponent for an image whose largest real part (searched from 0) is
// `brightest`: the number of significant bits of its truncated value, minus 8.
std::int32_t ChooseExposureShift(float brightest) noexcept;

// The grey value of a real part: truncated, shifted right by exposureShift - 1
// (left by the magnitude when that is negative), clamped to 0..255.
std::uint8_t GreyValue(float real, std::int32_t exposureShift) noexcept;
