"""Writes one object in several storage orders, for the storage-order tests.

Usage: write_storage_orders.py FOLDER

The object is whole numbers on one grid of patient space (LPS), 13 voxels of 1 mm
along L, 10 of 1.25 mm along P and 8 of 2 mm along S. Each file stores the same voxels
with its axes in another order or direction: NIfTI as LPS and as RAS (nibabel), axial,
sagittal and coronal DICOM series (pydicom), a NRRD with its first axis flipped and a
MetaImage with its axes permuted (headers written by hand).
"""
import os
import sys

import nibabel
import numpy
import pydicom
from pydicom.uid import generate_uid

from dicom_writing import explicit_little_dataset

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
GRID = (13, 10, 8)
SPACING = (1.0, 1.25, 2.0)
l, p, s = numpy.meshgrid(*[numpy.arange(n) for n in GRID], indexing="ij")
ball = ((l - 8) ** 2 + ((p - 3) * 1.25) ** 2 + ((s - 5) * 2.0) ** 2) < 12
lps = (ball * 80 + (l + 2 * p + 3 * s) % 41).astype(numpy.int16)  # indexed [l, p, s]
ORIGIN = numpy.array([-6.0, -5.625, -7.0])  # LPS position of voxel (0, 0, 0)


def stored(axes, signs):
    """The voxels indexed by file axes: file axis a runs along LPS axis axes[a],
    backwards where signs[a] < 0; and the LPS step and position of file voxel 0."""
    data = numpy.transpose(lps, axes)
    for a, sign in enumerate(signs):
        if sign < 0:
            data = numpy.flip(data, a)
    steps = numpy.zeros((3, 3))
    first = ORIGIN.copy()
    for a, (axis, sign) in enumerate(zip(axes, signs)):
        steps[axis, a] = sign * SPACING[axis]
        if sign < 0:
            first[axis] += (GRID[axis] - 1) * SPACING[axis]
    return numpy.ascontiguousarray(data), steps, first


def path(name):
    return os.path.join(folder, name)


def write_nifti(name, axes, signs):
    data, steps, first = stored(axes, signs)
    affine = numpy.eye(4)
    to_ras = numpy.diag([-1.0, -1.0, 1.0])
    affine[:3, :3] = to_ras @ steps
    affine[:3, 3] = to_ras @ first
    nibabel.save(nibabel.Nifti1Image(data, affine), path(name))


write_nifti("lps.nii", (0, 1, 2), (1, 1, 1))
write_nifti("ras.nii", (0, 1, 2), (-1, -1, 1))
write_nifti("permuted.nii.gz", (2, 0, 1), (-1, 1, -1))


def write_dicom(name, axes, signs):
    data, steps, first = stored(axes, signs)
    target = path(name)
    os.makedirs(target, exist_ok=True)
    series = generate_uid()
    for k in range(data.shape[2]):
        ds = explicit_little_dataset(pydicom.uid.CTImageStorage)
        ds.StudyInstanceUID = generate_uid()
        ds.SeriesInstanceUID = series
        ds.Modality = "MR"
        ds.InstanceNumber = k + 1
        ds.ImagePositionPatient = list(first + k * steps[:, 2])
        row = steps[:, 0] / numpy.linalg.norm(steps[:, 0])
        column = steps[:, 1] / numpy.linalg.norm(steps[:, 1])
        ds.ImageOrientationPatient = list(row) + list(column)
        ds.PixelSpacing = [numpy.linalg.norm(steps[:, 1]), numpy.linalg.norm(steps[:, 0])]
        ds.Rows, ds.Columns = data.shape[1], data.shape[0]
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 1
        ds.PixelData = numpy.ascontiguousarray(data[:, :, k].T).astype("<i2").tobytes()
        ds.save_as(os.path.join(target, f"IM{k:04d}.dcm"), write_like_original=False)


# Slices towards S; towards the patient's right with rows running down; towards P.
write_dicom("axial", (0, 1, 2), (1, 1, 1))
write_dicom("sagittal", (1, 2, 0), (1, -1, -1))
write_dicom("coronal", (0, 2, 1), (1, -1, 1))


def vector(v):
    return "(" + ",".join(f"{c:g}" for c in v) + ")"


def file_order(data):
    return numpy.ascontiguousarray(data.transpose(2, 1, 0)).astype("<i2").tobytes()


data, steps, first = stored((0, 1, 2), (-1, 1, 1))
with open(path("flipped.nrrd"), "wb") as out:
    out.write((f"NRRD0004\ntype: short\ndimension: 3\nsizes: {' '.join(map(str, data.shape))}\n"
               f"space: left-posterior-superior\n"
               f"space directions: {' '.join(vector(steps[:, a]) for a in range(3))}\n"
               f"space origin: {vector(first)}\nendian: little\nencoding: raw\n\n").encode() +
              file_order(data))

data, steps, first = stored((1, 0, 2), (1, -1, -1))
spacing = [numpy.linalg.norm(steps[:, a]) for a in range(3)]
matrix = " ".join(f"{steps[r, a] / spacing[a]:g}" for a in range(3) for r in range(3))
with open(path("permuted.mha"), "wb") as out:
    out.write((f"ObjectType = Image\nNDims = 3\nBinaryData = True\n"
               f"BinaryDataByteOrderMSB = False\nCompressedData = False\n"
               f"TransformMatrix = {matrix}\nOffset = {' '.join(f'{c:g}' for c in first)}\n"
               f"DimSize = {' '.join(map(str, data.shape))}\n"
               f"ElementSpacing = {' '.join(f'{c:g}' for c in spacing)}\n"
               f"ElementType = MET_SHORT\nElementDataFile = LOCAL\n").encode() + file_order(data))
