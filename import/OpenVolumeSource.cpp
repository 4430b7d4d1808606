#include "import/OpenVolumeSource.h"

#include "import/DicomSeriesSource.h"
#include "import/MetaImageSource.h"
#include "import/NiftiSource.h"
#include "import/NrrdSource.h"
#include "import/TiffStackSource.h"
#include "import/VolumeFormat.h"
#include "renderer/DatCubeSource.h"

std::unique_ptr<CubeSource> OpenVolumeSource(const std::filesystem::path& path) {
    switch (DetectVolumeFormat(path)) {
    case VolumeFormat::Nifti:
        return OpenNiftiSource(path);
    case VolumeFormat::Nrrd:
        return OpenNrrdSource(path);
    case VolumeFormat::MetaImage:
        return OpenMetaImageSource(path);
    case VolumeFormat::Tiff:
        return OpenTiffStackSource(path);
    case VolumeFormat::Dicom:
        return OpenDicomSeriesSource(path);
    case VolumeFormat::Dat:
        break;
    }
    return std::make_unique<DatCubeSource>(path);
}
