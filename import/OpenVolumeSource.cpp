#include "import/OpenVolumeSource.h"

#include "import/DicomSeriesSource.h"
#include "import/MetaImageSource.h"
#include "import/NiftiSource.h"
#include "import/NrrdSource.h"
#include "import/RawVolumeSource.h"
#include "import/TiffStackSource.h"
#include "import/VolumeFormat.h"
#include "renderer/DatCubeSource.h"

std::unique_ptr<CubeSource> OpenVolumeSource(const std::filesystem::path& path,
                                             const VolumeChoice& choice) {
    switch (DetectVolumeFormat(path)) {
    case VolumeFormat::Nifti:
        return OpenNiftiSource(path, choice);
    case VolumeFormat::Nrrd:
        return OpenNrrdSource(path, choice);
    case VolumeFormat::MetaImage:
        return OpenMetaImageSource(path, choice);
    case VolumeFormat::Tiff:
        return OpenTiffStackSource(path, choice);
    case VolumeFormat::Dicom:
        // A series is one volume of one channel.
        PickVolume(path, 1, choice);
        return OpenDicomSeriesSource(path);
    case VolumeFormat::Dat:
        break;
    }
    PickVolume(path, 1, choice);
    return std::make_unique<DatCubeSource>(path);
}
