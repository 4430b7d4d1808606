/*
 * Dispatches on the detected format: the format table's row supplies the open function, whose
 * source or exception passes straight to the caller.
 */
#include "import/OpenVolumeSource.h"

#include "import/UnknownFormat.h"
#include "import/VolumeFormat.h"

std::unique_ptr<CubeSource> OpenVolumeSource(const std::filesystem::path& path,
                                             const VolumeChoice& choice) {
    const VolumeFormat format = DetectVolumeFormat(path);
    if (format == VolumeFormat::Dat) {
        RefuseUnknownFormat(path);
    }
    return VolumeFormatRowOf(format).open(path, choice);
}
