/*
 * Supplies the import tests with paths fixed at build time, the output of Python scripts and whole
 * volumes as flat float vectors. A Python run with a nonzero exit code marks the calling test as
 * failed but does not stop it, so the caller goes on with an empty string.
 */
#include "ImportTesting.h"

#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

std::string RunPython(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{ORVANE_TEST_PYTHON};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ChildResult result = RunProgram(argv);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << Describe(result) << result.err;
    return result.exitCode == 0 ? result.out : std::string();
}

std::string TestScript(const char* name) {
    return std::string(ORVANE_IMPORT_TEST_SCRIPTS) + "/" + name;
}

const std::filesystem::path& TestVolumes() {
    static const std::filesystem::path folder = ORVANE_IMPORT_TEST_VOLUMES;
    return folder;
}

std::string TestNameOf(std::string fileName) {
    std::replace_if(
        fileName.begin(), fileName.end(),
        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return fileName;
}

std::vector<float> ReadAllVoxels(CubeSource& source) {
    const VolumeShape& shape = source.Shape();
    const auto slice = static_cast<std::size_t>(shape.extent[0] * shape.extent[1]);
    std::vector<float> voxels(slice * static_cast<std::size_t>(shape.extent[2]));
    for (std::int64_t z = 0; z < shape.extent[2]; ++z) {
        // ReadSlice fills its slice in place: for 8 x 6 x 6 voxels `slice` is 48, so z = 2 starts
        // at float 96 of 288.
        source.ReadSlice(z, voxels.data() + static_cast<std::size_t>(z) * slice);
    }
    return voxels;
}
