"""Writes NIfTI files that the files nibabel ships lack, into FOLDER.

Usage: write_nifti_cases.py FOLDER

scaled.nii       int16 with scl_slope 2.5 and scl_inter -100
big-endian.nii   big-endian float32 with an oblique sform
uint8.nii.gz     uint8, gzipped, qform only
four-d.nii       int16, 4 volumes
pair.hdr/.img    a NIfTI-1 pair
nifti2.nii       NIfTI-2, float64
shadowed.nii.gz  beside shadowed.nii, which holds other voxels
"""
import math
import os
import sys

import nibabel
import numpy

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
rng = numpy.random.default_rng(7)


def volume(shape, dtype, low, high):
    return rng.integers(low, high, size=shape).astype(dtype)


def save(image, name):
    nibabel.save(image, os.path.join(folder, name))


scaled = nibabel.Nifti1Image(volume((9, 7, 5), numpy.int16, -300, 300), numpy.diag([2, 3, 4, 1]))
scaled.header.set_slope_inter(2.5, -100)
save(scaled, "scaled.nii")

angle = math.radians(20)
oblique = numpy.array([[math.cos(angle), -math.sin(angle), 0, 10],
                       [math.sin(angle), math.cos(angle), 0, -5],
                       [0, 0, 1.5, 3],
                       [0, 0, 0, 1]])
big = nibabel.Nifti1Image(rng.normal(size=(6, 8, 4)).astype(">f4"), oblique)
big.set_qform(None, code=0)
big.set_sform(oblique, code=2)
save(big, "big-endian.nii")

small = nibabel.Nifti1Image(volume((10, 6, 3), numpy.uint8, 0, 255), numpy.diag([-1.5, 1, 2, 1]))
small.set_sform(None, code=0)
small.set_qform(numpy.diag([-1.5, 1, 2, 1]), code=1)
save(small, "uint8.nii.gz")

save(nibabel.Nifti1Image(volume((5, 4, 3, 4), numpy.int16, -50, 50), numpy.eye(4)), "four-d.nii")
save(nibabel.Nifti1Pair(volume((4, 6, 5), numpy.int16, 0, 1000), numpy.diag([1, 1, 3, 1])),
     "pair.hdr")
save(nibabel.Nifti2Image(rng.normal(size=(7, 5, 6)), numpy.diag([0.5, 0.5, 0.8, 1])),
     "nifti2.nii")
save(nibabel.Nifti1Image(volume((5, 5, 5), numpy.int16, 0, 10), numpy.eye(4)), "shadowed.nii")
save(nibabel.Nifti1Image(volume((6, 5, 4), numpy.int16, 100, 200), numpy.eye(4)),
     "shadowed.nii.gz")
