// The module orvane._orvane: the renderer and the import layer for Python. Arguments
// are checked and numpy arrays allocated while holding Python's lock; loading and
// rendering then run without it, each volume behind its own lock (PythonVolume).
// The package's Python files (orvane/__init__.py) give these names their documented
// signatures.

#include "OrvaneVersion.h"
#include "import/ArrayVolumeSource.h"
#include "import/OpenVolumeSource.h"
#include "python/PythonErrors.h"
#include "python/PythonVolume.h"
#include "python/TiffFrames.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

std::optional<ViewPreset> PresetOf(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    const std::optional<ViewPreset> preset = ViewPresetFromName(*name);
    if (!preset) {
        throw std::invalid_argument(
            "view needs one of front, back, left, right, top, bottom, not \"" + *name + "\"");
    }
    return preset;
}

// A drag of (0, 0) is no drag, as orvane-render without --drag.
FrameView DragView(std::pair<float, float> drag, const std::optional<std::string>& view) {
    FrameView frame{PresetOf(view), {}, std::nullopt};
    if (drag.first != 0.0f || drag.second != 0.0f) {
        frame.drags.push_back(DragStep{drag.first, drag.second});
    }
    return frame;
}

// The (B, 2) rows of `pairs` as float pairs; `what` names them in the message.
std::vector<std::pair<float, float>> PairRows(const py::object& pairs, const char* what) {
    const auto rows = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(pairs);
    if (!rows || rows.ndim() != 2 || rows.shape(1) != 2) {
        throw std::invalid_argument(std::string(what) + " needs an array of (" + what +
                                    ") rows, shape (B, 2)");
    }
    std::vector<std::pair<float, float>> result;
    const auto view = rows.unchecked<2>();
    for (py::ssize_t row = 0; row < view.shape(0); ++row) {
        result.emplace_back(view(row, 0), view(row, 1));
    }
    return result;
}

py::array_t<float> RenderViews(PythonVolume& volume, const std::vector<FrameView>& views,
                               bool batch) {
    const py::ssize_t n = volume.ImageSize();
    py::array_t<float> images =
        batch ? py::array_t<float>({static_cast<py::ssize_t>(views.size()), n, n})
              : py::array_t<float>({n, n});
    float* out = images.mutable_data();
    {
        const py::gil_scoped_release unlocked;
        volume.Render(views, out);
    }
    return images;
}

VolumeSettings Settings(std::optional<bool> quality, bool wide, std::optional<bool> ct,
                        bool fullResolution, int threads) {
    VolumeSettings settings;
    settings.quality = quality.value_or(false);
    settings.wide = wide;
    settings.ctConversion = ct.value_or(false);
    settings.fullResolution = fullResolution;
    settings.threads = threads;
    return settings;
}

std::unique_ptr<PythonVolume> Open(const std::filesystem::path& path,
                                   const VolumeSettings& settings) {
    const py::gil_scoped_release unlocked;
    try {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(path);
        return std::make_unique<PythonVolume>(*source, settings);
    } catch (const VolumeLoadError& error) {
        RethrowVolumeError(error);
    }
}

ArrayElement ElementOf(const py::dtype& type) {
    if (type.byteorder() == '>') {
        throw std::invalid_argument("the array's values are big-endian; convert them with "
                                    "astype(their type's native form) first");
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

std::unique_ptr<PythonVolume> FromArray(const py::object& data, const py::object& affine,
                                        const std::optional<std::array<double, 3>>& spacing,
                                        const VolumeSettings& settings) {
    if (!py::isinstance<py::array>(data)) {
        throw std::invalid_argument("from_array needs a numpy array, not " +
                                    py::str(py::type::of(data)).cast<std::string>());
    }
    const auto array = py::reinterpret_borrow<py::array>(data);
    if (array.ndim() != 3) {
        throw std::invalid_argument("from_array needs a 3-D array indexed [i, j, k], not one of " +
                                    std::to_string(array.ndim()) + " dimensions");
    }
    if (!affine.is_none() && spacing) {
        throw std::invalid_argument("from_array takes an affine or a spacing, not both");
    }
    ArrayLayout layout;
    layout.data = static_cast<const std::byte*>(array.data());
    layout.element = ElementOf(array.dtype());
    for (py::ssize_t axis = 0; axis < 3; ++axis) {
        layout.extent[static_cast<std::size_t>(axis)] = array.shape(axis);
        layout.byteStrides[static_cast<std::size_t>(axis)] = array.strides(axis);
    }
    std::optional<std::array<std::array<double, 4>, 4>> matrix;
    if (!affine.is_none()) {
        const auto values =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(affine);
        if (!values || values.ndim() != 2 || values.shape(0) != 4 || values.shape(1) != 4) {
            throw std::invalid_argument("the affine needs to be a 4 x 4 matrix");
        }
        matrix.emplace();
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t column = 0; column < 4; ++column) {
                (*matrix)[row][column] = values.at(row, column);
            }
        }
    }
    // `array` keeps the memory alive while the load reads it without Python's lock.
    const py::gil_scoped_release unlocked;
    try {
        ArrayVolumeSource source("array", layout,
                                 ArrayShape("array", layout.extent, matrix, spacing));
        return std::make_unique<PythonVolume>(source, settings);
    } catch (const VolumeLoadError& error) {
        throw std::invalid_argument(error.what());
    }
}

} // namespace

PYBIND11_MODULE(_orvane, module) {
    module.doc() = "Orvane's frequency-domain renderer (see the package orvane)";
    module.attr("__version__") = ORVANE_VERSION_STRING;
    RegisterErrorTranslators();

    py::class_<PythonVolume>(module, "Volume")
        .def(
            "render",
            [](PythonVolume& volume, std::pair<float, float> drag,
               const std::optional<std::string>& view) {
                return RenderViews(volume, {DragView(drag, view)}, false);
            },
            py::arg("drag") = std::pair<float, float>(0.0f, 0.0f), py::kw_only(),
            py::arg("view") = py::none())
        .def(
            "render_angles",
            [](PythonVolume& volume, const py::object& angles) {
                std::vector<FrameView> views;
                for (const auto& [yaw, pitch] : PairRows(angles, "yaw, pitch")) {
                    views.push_back(FrameView{std::nullopt, {}, std::pair(yaw, pitch)});
                }
                return RenderViews(volume, views, true);
            },
            py::arg("angles"))
        .def(
            "render_drags",
            [](PythonVolume& volume, const py::object& drags) {
                std::vector<FrameView> views;
                for (const auto& [dx, dy] : PairRows(drags, "DX, DY")) {
                    views.push_back(FrameView{std::nullopt, {DragStep{dx, dy}}, std::nullopt});
                }
                return RenderViews(volume, views, true);
            },
            py::arg("drags"))
        .def(
            "grey",
            [](PythonVolume& volume, std::pair<float, float> drag,
               const std::optional<std::string>& view,
               const std::optional<std::pair<float, float>>& window, bool autoContrast,
               bool invert) {
                GreyContrast contrast;
                if (window) {
                    contrast.window = DisplayWindow{window->first, window->second};
                }
                contrast.autoContrast = autoContrast;
                contrast.invert = invert;
                const FrameView frame = DragView(drag, view);
                const py::ssize_t n = volume.ImageSize();
                py::array_t<std::uint8_t> image({n, n});
                std::uint8_t* out = image.mutable_data();
                {
                    const py::gil_scoped_release unlocked;
                    volume.Grey(frame, contrast, out);
                }
                return image;
            },
            py::arg("drag") = std::pair<float, float>(0.0f, 0.0f), py::kw_only(),
            py::arg("view") = py::none(), py::arg("window") = py::none(),
            py::arg("auto_contrast") = false, py::arg("invert") = false)
        .def_property_readonly("extents",
                               [](const PythonVolume& volume) {
                                   const auto& e = volume.Extents();
                                   return py::make_tuple(e[0], e[1], e[2]);
                               })
        .def_property_readonly("spacing",
                               [](const PythonVolume& volume) {
                                   const auto& s = volume.Spacing();
                                   return py::make_tuple(s[0], s[1], s[2]);
                               })
        .def_property_readonly("edge", &PythonVolume::Edge)
        .def_property_readonly("image_size", &PythonVolume::ImageSize)
        .def_property_readonly("pixel_size", &PythonVolume::PixelSize)
        .def_property_readonly("mode", &PythonVolume::Mode);

    module.def(
        "open",
        [](const std::filesystem::path& path, std::optional<bool> quality, bool wide,
           std::optional<bool> ct, bool fullResolution, int threads) {
            return Open(path, Settings(quality, wide, ct, fullResolution, threads));
        },
        py::arg("path"), py::kw_only(), py::arg("quality") = py::none(), py::arg("wide") = false,
        py::arg("ct") = py::none(), py::arg("full_resolution") = false, py::arg("threads") = 0);
    module.def(
        "from_array",
        [](const py::object& data, const py::object& affine,
           const std::optional<std::array<double, 3>>& spacing, std::optional<bool> quality,
           bool wide, bool ct, int threads) {
            return FromArray(data, affine, spacing, Settings(quality, wide, ct, false, threads));
        },
        py::arg("data"), py::arg("affine") = py::none(), py::kw_only(),
        py::arg("spacing") = py::none(), py::arg("quality") = py::none(), py::arg("wide") = false,
        py::arg("ct") = false, py::arg("threads") = 0);
    module.def(
        "_write_float_tiffs",
        [](const std::vector<std::filesystem::path>& paths, const py::object& images,
           const std::string& description) {
            const auto stack =
                py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(images);
            if (!stack || stack.ndim() != 3 ||
                stack.shape(0) != static_cast<py::ssize_t>(paths.size())) {
                throw std::invalid_argument("one (N, N) image per path is needed");
            }
            const int height = static_cast<int>(stack.shape(1));
            const int width = static_cast<int>(stack.shape(2));
            const float* values = stack.data();
            const py::gil_scoped_release unlocked;
            WriteFloatTiffs(paths, values, width, height, description);
        },
        py::arg("paths"), py::arg("images"), py::arg("description"));
}
