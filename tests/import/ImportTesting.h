#pragma once

// Shared pieces of the import tests: the volumes that the Python writers make once per
// build, Python's answers, and a source's voxels read in full.

#include "renderer/CubeSource.h"

#include <filesystem>
#include <string>
#include <vector>

// The folder that write_test_volumes.py filled at build time, with its DICOM series
// also written in two JPEG syntaxes by compress-dicom. Tests only read it.
const std::filesystem::path& TestVolumes();

// The folder of NIfTI files that nibabel ships for its own tests.
std::filesystem::path NibabelData();

// Runs the Python interpreter that has nibabel with `arguments`; its standard output.
// Fails the test (and returns "") when it does not exit with 0.
std::string RunPython(const std::vector<std::string>& arguments);

// The path of one of the test scripts beside this file.
std::string TestScript(const char* name);

// A file name as a test's name: every character but ASCII letters and digits becomes '_'.
std::string TestNameOf(std::string fileName);

// Every voxel of `source`, slice after slice, x fastest.
std::vector<float> ReadAllVoxels(CubeSource& source);
