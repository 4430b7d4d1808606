#include "import/OpenVolumeSource.h"

#include "import/VolumeFormat.h"

std::unique_ptr<CubeSource> OpenVolumeSource(const std::filesystem::path& path,
                                             const VolumeChoice& choice) {
    return VolumeFormatRowOf(DetectVolumeFormat(path)).open(path, choice);
}
