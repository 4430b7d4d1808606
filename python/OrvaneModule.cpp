// The module orvane._orvane: the renderer and the import layer for Python. Arguments
// are checked and numpy arrays allocated while holding Python's lock; loading and
// rendering then run without it, each volume behind its own lock (PythonVolume).
// The package's Python files (orvane/__init__.py) give these names their documented
// signatures.

#include "OrvaneVersion.h"
#include "import/ArrayVolumeSource.h"
#include "import/OpenVolumeSource.h"
#include "python/NumpyArguments.h"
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

// An absent name stays absent, so only a name that was given and is not known throws. The callers
// get here with Python's lock held and before an image is allocated, so a misspelt view costs no
// rendering.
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
    // One nonzero component is enough: (0, 5) adds a single step, while (0, 0) leaves the list
    // empty and a preset given with it undragged.
    if (drag.first != 0.0f || drag.second != 0.0f) {
        frame.drags.push_back(DragStep{drag.first, drag.second});
    }
    return frame;
}

// The flag sets the shape, not the number of views: three views at N = 256 give (3, 256, 256), and
// a batch of one keeps its leading axis. Without it the buffer holds a single image, so the caller
// must pass exactly one view, since Render writes N * N floats for each.
py::array_t<float> RenderViews(PythonVolume& volume, const std::vector<FrameView>& views,
                               bool batch) {
    const py::ssize_t n = volume.ImageSize();
    py::array_t<float> images =
        batch ? py::array_t<float>({static_cast<py::ssize_t>(views.size()), n, n})
              : py::array_t<float>({n, n});
    // Taken while the lock is held, because numpy objects may not be touched after the release;
    // the local array keeps the memory alive while Render fills it.
    float* out = images.mutable_data();
    {
        // The volume's own mutex is waited for without Python's lock, so a thread queued on a busy
        // volume does not stop the others. Leaving the block, by an exception too, takes the lock
        // back before the array goes to Python.
        const py::gil_scoped_release unlocked;
        volume.Render(views, out);
    }
    return images;
}

// The whole body can run unlocked because it touches no Python object. The source lives only
// inside the try block, so the renderer must be done with it when the constructor returns.
std::unique_ptr<PythonVolume> Open(const std::filesystem::path& path,
                                   const RendererSettings& settings) {
    const py::gil_scoped_release unlocked;
    try {
        const std::unique_ptr<CubeSource> source = OpenVolumeSource(path, settings.volumeChoice);
        return std::make_unique<PythonVolume>(*source, settings);
    } catch (const VolumeLoadError& error) {
        // This call never returns, so no value is needed after the handler. Unwinding destroys the
        // guard, so the lock is held again when pybind11 translates the new exception.
        RethrowVolumeError(error);
    }
}

std::unique_ptr<PythonVolume> FromArray(const py::object& data, const py::object& affine,
                                        const std::optional<std::array<double, 3>>& spacing,
                                        const RendererSettings& settings) {
    // Tested before the array is looked at. With neither given, ArrayShape receives both optionals
    // empty.
    if (!affine.is_none() && spacing) {
        throw std::invalid_argument("from_array takes an affine or a spacing, not both");
    }
    // This and the next call read Python objects, so they have to come before the release below.
    const ArrayLayout layout = LayoutOf(data);
    const std::optional<Affine> matrix = AffineOf(affine);
    // The caller's reference keeps the array alive while the load reads it without
    // Python's lock.
    const py::gil_scoped_release unlocked;
    try {
        ArrayVolumeSource source("array", layout,
                                 ArrayShape("array", layout.extent, matrix, spacing));
        return std::make_unique<PythonVolume>(source, settings);
    } catch (const VolumeLoadError& error) {
        // No file stands behind an array, so there is no errno to look up as in Open: a load error
        // becomes a ValueError directly.
        throw std::invalid_argument(error.what());
    }
}

} // namespace

PYBIND11_MODULE(_orvane, module) {
    module.doc() = "Orvane's frequency-domain renderer (see the package orvane)";
    module.attr("__version__") = ORVANE_VERSION_STRING;
    module.attr("_dicom_decoder_from_package") = ORVANE_DICOM_DECODER_FROM_PACKAGE;
    // Without these translators pybind11 would report FileProblem, a std::runtime_error, as
    // RuntimeError. std::invalid_argument needs none, as pybind11 raises ValueError for it by
    // itself.
    RegisterErrorTranslators();

    // No constructor is bound, so Python gets a Volume from open or from_array, whose
    // std::unique_ptr hands it the ownership.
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
                // PairRows copies the rows into C++ floats first, so the rendering needs nothing
                // of the Python array. Row (30, 10) becomes yaw 30 and pitch 10, with no preset
                // and no drag.
                for (const auto& [yaw, pitch] : PairRows(angles, "angles", "yaw, pitch")) {
                    views.push_back(FrameView{std::nullopt, {}, std::pair(yaw, pitch)});
                }
                return RenderViews(volume, views, true);
            },
            py::arg("angles"))
        .def(
            "render_drags",
            [](PythonVolume& volume, const py::object& drags) {
                std::vector<FrameView> views;
                for (const auto& [dx, dy] : PairRows(drags, "drags", "DX, DY")) {
                    // A row (0, 0) still becomes a DragStep here, whereas DragView leaves its list
                    // empty for one.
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
                // Built before the image is allocated, so an unknown view name throws first.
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
                                   // Read without the volume's mutex, which is sound because the
                                   // extents do not change after the load; the tuple holds copies.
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
            // The settings are an argument, so they are checked with the lock held: a bad thread
            // count throws before the file is opened.
            return Open(path, VolumeSettingsOf(quality, wide, ct, fullResolution, threads));
        },
        py::arg("path"), py::kw_only(), py::arg("quality") = py::none(), py::arg("wide") = false,
        py::arg("ct") = py::none(), py::arg("full_resolution") = false, py::arg("threads") = 0);
    module.def(
        "from_array",
        [](const py::object& data, const py::object& affine,
           const std::optional<std::array<double, 3>>& spacing, std::optional<bool> quality,
           bool wide, bool ct, int threads) {
            // Here ct is a plain bool, so the conversion is always decided by the caller; open can
            // pass None and leave it to the automatic choice. Full resolution is fixed at false.
            return FromArray(data, affine, spacing,
                             VolumeSettingsOf(quality, wide, ct, false, threads));
        },
        py::arg("data"), py::arg("affine") = py::none(), py::kw_only(),
        py::arg("spacing") = py::none(), py::arg("quality") = py::none(), py::arg("wide") = false,
        py::arg("ct") = false, py::arg("threads") = 0);
    module.def(
        "_write_float_tiffs",
        [](const std::vector<std::filesystem::path>& paths, const py::object& images,
           const std::string& description) {
            // An array that is already C-ordered float32 is used as it is; anything else is
            // converted into a copy. A failed conversion gives a null array, not an exception.
            const auto stack =
                py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(images);
            // The order matters: a null array has no dimensions to ask for, and shape(0) needs at
            // least one.
            if (!stack || stack.ndim() != 3 ||
                stack.shape(0) != static_cast<py::ssize_t>(paths.size())) {
                throw std::invalid_argument("one (N, N) image per path is needed");
            }
            const int height = static_cast<int>(stack.shape(1));
            const int width = static_cast<int>(stack.shape(2));
            const float* values = stack.data();
            // Declared after the stack so that it is destroyed first: the lock is held again when
            // the stack drops its Python reference.
            const py::gil_scoped_release unlocked;
            WriteFloatTiffs(paths, values, width, height, description);
        },
        py::arg("paths"), py::arg("images"), py::arg("description"));
}
