#include "python/PythonErrors.h"

#include "output/OutputError.h"

#include <pybind11/pybind11.h>

#include <unistd.h>

#include <cerrno>

namespace py = pybind11;

namespace {

// The OSError subclass Python itself raises for `error`, as calling OSError(errno, ...)
// picks it.
void RaiseOsError(int error, const std::string& message) {
    py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
    if (error == ENOENT) {
        type = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError);
    } else if (error == EACCES || error == EPERM) {
        type = py::reinterpret_borrow<py::object>(PyExc_PermissionError);
    } else if (error == EISDIR) {
        type = py::reinterpret_borrow<py::object>(PyExc_IsADirectoryError);
    }
    // One argument keeps str(exception) the message itself; errno is there for code
    // that looks (a filename would make str() Python's own text instead).
    py::object exception = type(message);
    if (error != 0) {
        exception.attr("errno") = error;
    }
    PyErr_SetObject(type.ptr(), exception.ptr());
}

} // namespace

void RethrowVolumeError(const VolumeLoadError& error) {
    const std::filesystem::path& path = error.path();
    if (!path.empty() && ::access(path.c_str(), R_OK) != 0) {
        throw FileProblem(errno, error.what());
    }
    throw std::invalid_argument(error.what());
}

void RegisterErrorTranslators() {
    // pybind11's translator type takes the exception by value.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const FileProblem& problem) {
            RaiseOsError(problem.Errno(), problem.what());
        } catch (const OutputError& error) {
            RaiseOsError(0, error.what());
        }
    });
}
