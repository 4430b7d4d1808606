#pragma once

// The numpy arguments of the module in the core's own types, checked while Python's
// lock is held. Each throws std::invalid_argument (Python's ValueError) with a message
// that names the argument and what it needs.

#include "import/ArrayVolumeSource.h"

#include <pybind11/pybind11.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

using Affine = std::array<std::array<double, 4>, 4>;

// Where the elements of `data`, a 3-D numpy array of booleans, integers, float32 or
// float64 in this machine's byte order, lie; valid while `data` lives.
ArrayLayout LayoutOf(const pybind11::object& data);

// The 4 x 4 matrix `affine` (anything numpy reads as one), or none for None.
std::optional<Affine> AffineOf(const pybind11::object& affine);

// The rows of `pairs`, a (B, 2) array: `name` is the argument, `columns` what a row
// holds ("yaw, pitch"), for the message.
std::vector<std::pair<float, float>> PairRows(const pybind11::object& pairs, const char* name,
                                              const char* columns);
