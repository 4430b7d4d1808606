#include "import/OpenVolumeSource.h"

#include "import/VolumeFormat.h"

std::unique_ptr<CubeSource> OpenVolumeSource(const std::filesystem::path& path) {
    return VolumeFormatRowOf(DetectVolumeFormat(path)).open(path);
}
