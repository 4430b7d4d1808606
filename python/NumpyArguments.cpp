/*
 * Checks the Python objects passed in as arguments and turns them into plain C++ values. LayoutOf
 * describes a numpy array's memory without copying it, using ElementOf to map its dtype, whereas
 * AffineOf and PairRows let numpy convert what they are given and copy the numbers out. Unsuitable
 * arguments are refused with std::invalid_argument and a message meant for the Python caller.
 */
#include "python/NumpyArguments.h"

#include <pybind11/numpy.h>

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace {

ArrayElement ElementOf(const py::dtype& type) {
    // numpy marks the machine's own order with '=' and one-byte types with '|', so both pass this
    // test.
    if (type.byteorder() == '>') {
        throw std::invalid_argument("the array's values are big-endian; give a copy in this "
                                    "machine's order, data.astype(data.dtype.newbyteorder('='))");
    }
    const char kind = type.kind();
    const auto size = type.itemsize();
    if (kind == 'b') {
        return ArrayElement::Bool;
    }
    if (kind == 'i' || kind == 'u') {
        const bool s = kind == 'i';
        switch (size) {
        case 1:
            return s ? ArrayElement::Int8 : ArrayElement::UInt8;
        case 2:
            return s ? ArrayElement::Int16 : ArrayElement::UInt16;
        case 4:
            return s ? ArrayElement::Int32 : ArrayElement::UInt32;
        case 8:
            return s ? ArrayElement::Int64 : ArrayElement::UInt64;
        default:
            // An integer of another size leaves the switch and reaches the refusal at the end, as
            // do float16, long double and complex values.
            break;
        }
    }
    if (kind == 'f' && size == 4) {
        return ArrayElement::Float32;
    }
    if (kind == 'f' && size == 8) {
        return ArrayElement::Float64;
    }
    throw std::invalid_argument("the array holds values of type " +
                                py::str(static_cast<const py::object&>(type)).cast<std::string>() +
                                ", which cannot be shown (only booleans, integers, float32 and "
                                "float64)");
}

} // namespace

// The result points into the array's own memory, so the caller must keep the array alive, and its
// buffer in place, for as long as the layout is used.
ArrayLayout LayoutOf(const py::object& data) {
    if (!py::isinstance<py::array>(data)) {
        throw std::invalid_argument("from_array needs a numpy array, not " +
                                    py::str(py::type::of(data)).cast<std::string>());
    }
    // Takes another reference to the same array and converts nothing, which is valid only because
    // of the type check above.
    const auto array = py::reinterpret_borrow<py::array>(data);
    if (array.ndim() != 3) {
        throw std::invalid_argument("from_array needs a 3-D array indexed [i, j, k], not one of " +
                                    std::to_string(array.ndim()) + " dimensions");
    }
    ArrayLayout layout;
    layout.data = static_cast<const std::byte*>(array.data());
    layout.element = ElementOf(array.dtype());
    for (py::ssize_t axis = 0; axis < 3; ++axis) {
        layout.extent[static_cast<std::size_t>(axis)] = array.shape(axis);
        // Strides are in bytes and follow the array's real order: a C-ordered float32 array of
        // shape (2, 3, 4) gives 48, 16 and 4. A reversed view has a negative stride.
        layout.byteStrides[static_cast<std::size_t>(axis)] = array.strides(axis);
    }
    return layout;
}

std::optional<Affine> AffineOf(const py::object& affine) {
    if (affine.is_none()) {
        return std::nullopt;
    }
    // Accepts whatever numpy can convert to doubles, such as nested lists or an integer array.
    // ensure() gives an empty handle instead of throwing when that fails, so the handle must be
    // tested before its dimensions are read.
    const auto values =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(affine);
    if (!values || values.ndim() != 2 || values.shape(0) != 4 || values.shape(1) != 4) {
        throw std::invalid_argument("the affine needs to be a 4 x 4 matrix");
    }
    Affine matrix{};
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            matrix[row][column] = values.at(row, column);
        }
    }
    return matrix;
}

// The name and the column names serve only the error message. An array of shape (0, 2) gives an
// empty result, but a bare empty list has one dimension and is refused.
std::vector<std::pair<float, float>> PairRows(const py::object& pairs, const char* name,
                                              const char* columns) {
    const auto rows = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(pairs);
    if (!rows || rows.ndim() != 2 || rows.shape(1) != 2) {
        throw std::invalid_argument(std::string(name) + " needs an array of (" + columns +
                                    ") rows, shape (B, 2)");
    }
    std::vector<std::pair<float, float>> result;
    // This view skips bounds checks on each access, relying on the shape test above for its two
    // columns.
    const auto view = rows.unchecked<2>();
    for (py::ssize_t row = 0; row < view.shape(0); ++row) {
        result.emplace_back(view(row, 0), view(row, 1));
    }
    return result;
}
