#pragma once

#include <stdexcept>

// An output that could not be written, or a set of outputs that was refused; the
// message is one line naming the files and the problem.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
