"""Shared pieces of the package's tests: small volumes written in each format the
programs read, and orvane-render run on them, so that the package is checked against
the program's own output."""

import gzip
import os
import struct
import subprocess

import nibabel
import numpy
import pydicom
import pytest
import tifffile
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

import orvane

EXTENT = (40, 34, 28)  # x, y, z; no two alike, so that a swapped axis shows


def phantom(extent=EXTENT, seed=0):
    """Int16 blobs of different sizes and heights, indexed [i, j, k] (x fastest on disk)."""
    rng = numpy.random.default_rng(seed)
    grid = numpy.meshgrid(*[numpy.linspace(-1.0, 1.0, n) for n in extent], indexing="ij")
    volume = numpy.zeros(extent)
    for _ in range(6):
        centre = rng.uniform(-0.5, 0.5, 3)
        radii = rng.uniform(0.15, 0.45, 3)
        inside = sum(((g - c) / r) ** 2 for g, c, r in zip(grid, centre, radii)) <= 1.0
        volume += inside * rng.uniform(100.0, 900.0)
    return volume.astype(numpy.int16)


def write_dat(path, data):
    with open(path, "wb") as out:
        out.write(struct.pack("<3h", *data.shape))
        out.write(numpy.asfortranarray(data).astype("<i2").tobytes(order="F"))


# An oblique affine with unequal voxel sizes: a turn about z and a tilt about x.
def oblique_affine():
    turn, tilt = numpy.radians(20.0), numpy.radians(-12.0)
    rz = numpy.array([[numpy.cos(turn), -numpy.sin(turn), 0], [numpy.sin(turn), numpy.cos(turn), 0],
                      [0, 0, 1]])
    rx = numpy.array([[1, 0, 0], [0, numpy.cos(tilt), -numpy.sin(tilt)],
                      [0, numpy.sin(tilt), numpy.cos(tilt)]])
    affine = numpy.eye(4)
    affine[:3, :3] = rz @ rx @ numpy.diag([0.9, 1.1, 1.6])
    affine[:3, 3] = [-20.0, 15.0, 4.0]
    return affine


def write_nifti(path, data, affine):
    image = nibabel.Nifti1Image(data, affine)
    image.set_sform(affine, code=1)
    image.set_qform(affine, code=1)
    nibabel.save(image, path)


def write_nrrd(path, data, spacing):
    header = ("NRRD0004\ntype: short\ndimension: 3\nsizes: {} {} {}\nencoding: gzip\n"
              "endian: little\nspacings: {} {} {}\n\n").format(*data.shape, *spacing)
    with open(path, "wb") as out:
        out.write(header.encode())
        out.write(gzip.compress(data.astype("<i2").tobytes(order="F"), mtime=0))


def write_mha(path, data, spacing):
    header = ("NDims = 3\nDimSize = {} {} {}\nElementSpacing = {} {} {}\n"
              "ElementType = MET_SHORT\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n"
              ).format(*data.shape, *spacing)
    with open(path, "wb") as out:
        out.write(header.encode())
        out.write(data.astype("<i2").tobytes(order="F"))


def write_tiff(path, data):
    # A stack of z pages, each page y rows of x.
    tifffile.imwrite(path, numpy.ascontiguousarray(data.transpose(2, 1, 0)), imagej=True)


def write_dicom_series(folder, data, spacing=1.5):
    """A CT series of data[x, y, z] in Hounsfield units, one file per slice."""
    os.makedirs(folder)
    study, series = generate_uid(), generate_uid()
    for k in range(data.shape[2]):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = pydicom.uid.CTImageStorage
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = Dataset()
        ds.file_meta = meta
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
        ds.Modality = "CT"
        ds.InstanceNumber = k + 1
        ds.ImagePositionPatient = [-10.0, 20.0, k * spacing]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [0.8, 0.8]
        ds.SliceThickness = spacing
        ds.Rows, ds.Columns = data.shape[1], data.shape[0]
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 1
        ds.RescaleSlope, ds.RescaleIntercept = 1.0, -1024.0
        ds.PixelData = (data[:, :, k].T.astype(numpy.int32) - 24).astype("<i2").tobytes()
        ds.save_as(os.path.join(folder, f"IM{k:04d}.dcm"), write_like_original=False)


@pytest.fixture(scope="session")
def volumes(tmp_path_factory):
    """One small file per format, all of the same voxels."""
    folder = tmp_path_factory.mktemp("volumes")
    data = phantom()
    files = {}
    files["dat"] = str(folder / "phantom.dat")
    write_dat(files["dat"], data)
    files["nifti"] = str(folder / "phantom.nii")
    write_nifti(files["nifti"], data, oblique_affine())
    files["nifti-gz"] = str(folder / "phantom.nii.gz")
    write_nifti(files["nifti-gz"], data, numpy.diag([1.2, 0.8, 2.0, 1.0]))
    files["nrrd"] = str(folder / "phantom.nrrd")
    write_nrrd(files["nrrd"], data, (1.0, 1.5, 2.5))
    files["mha"] = str(folder / "phantom.mha")
    write_mha(files["mha"], data, (0.7, 0.7, 1.4))
    files["tiff"] = str(folder / "phantom.tif")
    write_tiff(files["tiff"], data)
    files["dicom"] = str(folder / "phantom-dicom")
    write_dicom_series(files["dicom"], data)
    return files


def render_tool():
    path = os.environ.get("ORVANE_RENDER")
    if not path:
        pytest.fail("ORVANE_RENDER must name the orvane-render program (ctest sets it)")
    return path


def orvane_render(volume, out, *arguments):
    """Runs orvane-render and returns its N x N floats (a .f32 output) or grey bytes (.png)."""
    result = subprocess.run([render_tool(), volume, "-o", str(out), "--quiet", *arguments],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result


def read_f32(path, count=1):
    values = numpy.fromfile(path, dtype="<f4")
    n = int(round((values.size / count) ** 0.5))
    assert n * n * count == values.size
    return values.reshape(n, n) if count == 1 else values.reshape(count, n, n)
