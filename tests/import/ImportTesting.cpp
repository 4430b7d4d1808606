#include "ImportTesting.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <memory>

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

namespace {

const std::pair<const char*, const char*> kCompressedSeries[] = {
    {"dicom-jpeg-lossless", "1.2.840.10008.1.2.4.70"},
    {"dicom-jpeg-ls", "1.2.840.10008.1.2.4.80"},
};

} // namespace

const std::filesystem::path& TestVolumes() {
    static const std::unique_ptr<TempDir> folder = [] {
        auto made = std::make_unique<TempDir>();
        RunPython({TestScript("write_test_volumes.py"), made->path().string()});
        // The series again in the JPEG syntaxes, which only GDCM's encoders write.
        for (const auto& [name, syntax] : kCompressedSeries) {
            std::filesystem::create_directory(made->path() / name);
            for (const auto& entry : std::filesystem::directory_iterator(made->path() / "dicom")) {
                const ChildResult run =
                    RunProgram({ORVANE_COMPRESS_DICOM_PATH, entry.path().string(),
                                (made->path() / name / entry.path().filename()).string(), syntax});
                EXPECT_TRUE(run.exited && run.exitCode == 0) << Describe(run) << run.err;
            }
        }
        return made;
    }();
    return folder->path();
}

std::filesystem::path NibabelData() {
    std::string out = RunPython(
        {"-c", "import nibabel, os; print(os.path.join(os.path.dirname(nibabel.__file__), "
               "'tests', 'data'))"});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

std::vector<float> ReadAllVoxels(CubeSource& source) {
    const VolumeShape& shape = source.Shape();
    const auto slice = static_cast<std::size_t>(shape.extent[0] * shape.extent[1]);
    std::vector<float> voxels(slice * static_cast<std::size_t>(shape.extent[2]));
    for (std::int64_t z = 0; z < shape.extent[2]; ++z) {
        source.ReadSlice(z, voxels.data() + static_cast<std::size_t>(z) * slice);
    }
    return voxels;
}
