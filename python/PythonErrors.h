#pragma once

// How the program's errors reach Python: a file that cannot be reached raises OSError
// (FileNotFoundError, PermissionError, ... by its errno), a file whose content cannot
// be shown raises ValueError, an output that cannot be written OSError; each with the
// programs' one-line message as its text.

#include "renderer/VolumeLoadError.h"

#include <stdexcept>
#include <string>

// A file problem, raised as the OSError of `error` (0 for a plain OSError).
class FileProblem : public std::runtime_error {
public:
    FileProblem(int error, const std::string& message)
        : std::runtime_error(message), m_errno(error) {}
    int Errno() const noexcept { return m_errno; }

private:
    int m_errno;
};

// Throws `error` again as a FileProblem when its file cannot be read at all (missing,
// not permitted), else as std::invalid_argument, which Python raises as ValueError.
[[noreturn]] void RethrowVolumeError(const VolumeLoadError& error);

// Registers the translation of FileProblem and OutputError; called once by the module.
void RegisterErrorTranslators();
