#pragma once

// orvane-render's work once its command line is read: the volume loaded and
// transformed once, every frame rendered in turn while the outputs of the frames
// before it are encoded on other threads, and all outputs put in place together at
// the end, so that every file is complete or untouched.

#include "cli/RenderOptions.h"

#include <iosfwd>

// Does what `options` (already checked by ParseRenderOptions) ask for and prints one
// JSON line per written file to `json` when options.json is set. Throws
// VolumeLoadError, OutputError, std::runtime_error (a views file, standard output)
// and std::bad_alloc, in each case having written nothing.
void RenderBatch(const RenderOptions& options, std::ostream& json);
