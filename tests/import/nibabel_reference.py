"""Prints what nibabel reports about a NIfTI file, as "key: values" lines.

Usage: nibabel_reference.py FILE

The affine is nibabel's (sform when its code is above 0, else qform), RAS, first
three rows; the statistics are over the first volume with the scaling applied.
"""
import sys

import nibabel
import numpy

image = nibabel.load(sys.argv[1])
shape = list(image.shape[:3]) + [1] * (3 - len(image.shape[:3]))
data = numpy.asanyarray(image.dataobj, dtype=numpy.float64)
data = data.reshape(data.shape[:3] + (-1,))[..., 0] if data.ndim > 3 else data.reshape(shape)
index = tuple(min(i, n - 1) for i, n in zip((1, 2, 3), shape))
header = image.header
sform = int(header["sform_code"]) if "sform_code" in header else 0
qform = int(header["qform_code"]) if "qform_code" in header else 0
print("shape:", *shape)
print("zooms:", *[float(z) for z in header.get_zooms()[:3]])
print("oriented:", 1 if sform > 0 or qform > 0 else 0)
print("affine:", *[repr(float(v)) for v in image.affine[:3, :3].flatten()])
print("min:", repr(float(data.min())))
print("max:", repr(float(data.max())))
print("mean:", repr(float(data.mean())))
print("index:", *index)
print("voxel:", repr(float(data[index])))
