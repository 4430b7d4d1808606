#pragma once

// The view and the spectrum by their plain definitions, for tests that hold the fast
// paths against them at any edge.

#include "renderer/SpectrumRenderer.h"

#include <functional>
#include <vector>

// Real parts of the projection of the renderer's current view, slice layout: the
// plainly sampled slice (PlainSampleSlice), swapped, transformed back by a DFT in double
// precision and swapped again. Requires renderer.HasVolume() and a plain geometry.
std::vector<double> PlainProjection(const CSpectrumRenderer& renderer);

// The spectrum of the renderer's cube by its definition (ShiftVolume, TransformVolume,
// ShiftVolume), computed in the renderer's own buffer from the dimX x dimY x dimZ voxels
// placed as the load places them. Overwrites the renderer's spectrum.
std::vector<Complex> PlainSpectrum(CSpectrumRenderer& renderer, int dimX, int dimY, int dimZ,
                                   const std::function<float(int x, int y, int z)>& voxel);
