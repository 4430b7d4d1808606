"""Writes one volume in every format the program reads, and DICOM series cases.

Usage: write_test_volumes.py FOLDER [COMPRESS-DICOM]

The volume is 32 x 20 x 12 voxels of whole numbers 0 to 120 (so every stored type
holds it exactly), x fastest. FOLDER gets reference.dat and the same voxels as
NIfTI, NRRD, MetaImage, TIFF and a DICOM series, each written here by its own rules
(nibabel, tifffile, pydicom, or the format's text header by hand). The DICOM cases
are folders under FOLDER/dicom-cases. With the path of the compress-dicom tool, the
series is also written in the two JPEG syntaxes that only GDCM's encoders write, as
FOLDER/dicom-jpeg-lossless and FOLDER/dicom-jpeg-ls.
"""
import gzip
import os
import random
import struct
import subprocess
import sys
import zlib

import nibabel
import numpy
import pydicom
import tifffile
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, RLELossless, generate_uid

from dicom_writing import explicit_little_dataset

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
NX, NY, NZ = 32, 20, 12
x, y, z = numpy.meshgrid(numpy.arange(NX), numpy.arange(NY), numpy.arange(NZ), indexing="ij")
# A ball and a ramp, so that every axis and every half of the cube differ.
ball = ((x - 12) ** 2 + (y - 9) ** 2 + (z - 5) ** 2) < 36
volume = (ball * 80 + (x + 2 * y + 3 * z) % 41).astype(numpy.int16)  # indexed [x, y, z]


def path(*names):
    return os.path.join(folder, *names)


def file_order(data, dtype):
    """The voxels as bytes, x fastest."""
    return numpy.ascontiguousarray(data.transpose(2, 1, 0)).astype(dtype).tobytes()


with open(path("reference.dat"), "wb") as out:
    out.write(struct.pack("<3h", NX, NY, NZ) + file_order(volume, "<i2"))

# NIfTI without any orientation, so the default view is the one the .dat gets.
for name, dtype in [("int16.nii", numpy.int16), ("uint8.nii", numpy.uint8),
                    ("int8.nii", numpy.int8), ("uint16.nii", numpy.uint16),
                    ("int32.nii", numpy.int32), ("uint32.nii", numpy.uint32),
                    ("float32.nii", numpy.float32), ("float64.nii", numpy.float64),
                    ("big-endian.nii", numpy.dtype(">i2")), ("gzip.nii.gz", numpy.int16)]:
    image = nibabel.Nifti1Image(volume.astype(dtype), None)
    image.header.set_qform(None, code=0)
    image.header.set_sform(None, code=0)
    nibabel.save(image, path(name))


def nrrd_header(type_name, endian, encoding, extra=""):
    return (f"NRRD0004\n# written by the test\ntype: {type_name}\ndimension: 3\n"
            f"sizes: {NX} {NY} {NZ}\nendian: {endian}\nencoding: {encoding}\n{extra}")


with open(path("raw.nrrd"), "wb") as out:
    out.write(nrrd_header("short", "little", "raw").encode() + b"\n" + file_order(volume, "<i2"))
with open(path("gzip-big.nrrd"), "wb") as out:
    out.write(nrrd_header("float", "big", "gzip").encode() + b"\n" +
              gzip.compress(file_order(volume, ">f4")))
with open(path("detached.raw"), "wb") as out:
    out.write(file_order(volume, "<u2"))
with open(path("detached.nhdr"), "w") as out:
    out.write(nrrd_header("ushort", "little", "raw", "data file: detached.raw\n"))
with open(path("detached.raw.gz"), "wb") as out:
    out.write(gzip.compress(b"\0" * 16 + file_order(volume, ">i4")))
with open(path("detached-gzip.nhdr"), "w") as out:
    out.write(nrrd_header("int", "big", "gzip", "byte skip: 16\ndata file: detached.raw.gz\n"))


def mha_header(element_type, msb, compressed, data_file):
    return (f"ObjectType = Image\nNDims = 3\nBinaryData = True\n"
            f"BinaryDataByteOrderMSB = {msb}\nCompressedData = {compressed}\n"
            f"DimSize = {NX} {NY} {NZ}\nElementSpacing = 1 1 1\n"
            f"ElementType = {element_type}\nElementDataFile = {data_file}\n")


with open(path("local.mha"), "wb") as out:
    out.write(mha_header("MET_SHORT", "False", "False", "LOCAL").encode() +
              file_order(volume, "<i2"))
with open(path("compressed.mha"), "wb") as out:
    out.write(mha_header("MET_DOUBLE", "True", "True", "LOCAL").encode() +
              zlib.compress(file_order(volume, ">f8")))
with open(path("separate.raw"), "wb") as out:
    out.write(file_order(volume, "<u1"))
with open(path("separate.mhd"), "w") as out:
    out.write(mha_header("MET_UCHAR", "False", "False", "separate.raw"))

# One page per slice, row y of a page is row y of the slice.
pages = numpy.ascontiguousarray(volume.transpose(2, 1, 0))
tifffile.imwrite(path("uint16.tif"), pages.astype(numpy.uint16))
tifffile.imwrite(path("float32.tif"), pages.astype(numpy.float32))
tifffile.imwrite(path("uint8.tif"), pages.astype(numpy.uint8))
tifffile.imwrite(path("int32.tif"), pages.astype(numpy.int32))
tifffile.imwrite(path("float64.tif"), pages.astype(numpy.float64))

# NRRD's text encoding, as teem's unu writes it from the raw file.
subprocess.run(["teem-unu", "save", "-f", "nrrd", "-e", "ascii", "-i", path("raw.nrrd"),
                "-o", path("ascii.nrrd")], check=True)


def write_series(target, data, *, spacing=2.0, thickness=None, positions=None, series=None,
                 slope=1.0, intercept=-1024.0, names=None, modality="CT",
                 syntax=ExplicitVRLittleEndian):
    """A series of data[x, y, z] (stored as data - intercept), one file per slice."""
    os.makedirs(target, exist_ok=True)
    series = series or generate_uid()
    study = generate_uid()
    count = data.shape[2]
    positions = positions if positions is not None else [k * spacing for k in range(count)]
    order = list(range(count))
    random.Random(count).shuffle(order)
    for k in range(count):
        ds = explicit_little_dataset(pydicom.uid.CTImageStorage)
        ds.StudyInstanceUID = study
        ds.SeriesInstanceUID = series
        ds.Modality = modality
        # Instance numbers run against the positions: only the positions give the order.
        ds.InstanceNumber = count - k
        ds.ImagePositionPatient = [-10.0, 20.0, positions[k]]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [1.0, 1.0]
        ds.SliceThickness = thickness if thickness is not None else spacing
        ds.Rows, ds.Columns = data.shape[1], data.shape[0]
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 1
        ds.RescaleSlope = slope
        ds.RescaleIntercept = intercept
        stored = numpy.round((data[:, :, k].T.astype(numpy.float64) - intercept) / slope)
        ds.PixelData = stored.astype("<i2").tobytes()
        if syntax == RLELossless:
            ds.compress(RLELossless, encoding_plugin="pydicom")
        elif syntax == ImplicitVRLittleEndian:
            ds.file_meta.TransferSyntaxUID = syntax
            ds.is_implicit_VR = True
        name = names[k] if names else f"IM{order[k]:04d}.dcm"
        ds.save_as(os.path.join(target, name), write_like_original=False)


write_series(path("dicom"), volume)
write_series(path("dicom-rle"), volume, syntax=RLELossless)
write_series(path("dicom-implicit"), volume, syntax=ImplicitVRLittleEndian)
cases = path("dicom-cases")
small = volume[:8, :6, :6]
write_series(os.path.join(cases, "thickness"), small, spacing=2.0, thickness=5.0)
write_series(os.path.join(cases, "missing"), small, positions=[0, 2, 4, 8, 10, 12],
             names=[f"slice{k}.dcm" for k in range(6)])
write_series(os.path.join(cases, "uneven"), small, positions=[0, 2, 4, 6.5, 8.5, 10.5],
             names=[f"slice{k}.dcm" for k in range(6)])
write_series(os.path.join(cases, "same-position"), small, positions=[0, 2, 4, 4, 6, 8],
             names=[f"slice{k}.dcm" for k in range(6)])
write_series(os.path.join(cases, "two-series"), volume[:8, :6, :6],
             names=[f"a{k}.dcm" for k in range(6)])
write_series(os.path.join(cases, "two-series"), volume[:8, :6, :4] + 7, spacing=3.0,
             names=[f"b{k}.dcm" for k in range(4)], slope=0.5, intercept=-10)

# Stacks that cannot be read as volumes.
bad = path("bad-tiff")
os.makedirs(bad, exist_ok=True)
tifffile.imwrite(os.path.join(bad, "rgb.tif"), numpy.zeros((2, 4, 5, 3), numpy.uint8),
                 photometric="rgb")
tifffile.imwrite(os.path.join(bad, "mixed.tif"), numpy.zeros((4, 5), numpy.uint16))
tifffile.imwrite(os.path.join(bad, "mixed.tif"), numpy.zeros((6, 5), numpy.uint16), append=True)
tifffile.imwrite(os.path.join(bad, "int64.tif"), numpy.zeros((2, 4, 5), numpy.int64))

# Files of several channels or time points, each channel c and time point t holding the
# volume plus 100 c + 10 t (all counted from 0).
def variant(c, t):
    return volume + 100 * c + 10 * t


several = path("several")
os.makedirs(several, exist_ok=True)
# An ImageJ hyperstack of 2 channels and 3 time points: axes TZCYX.
hyper = numpy.stack([numpy.stack([pages + 100 * c + 10 * t for c in range(2)], axis=1)
                     for t in range(3)]).astype(numpy.uint16)
tifffile.imwrite(os.path.join(several, "hyperstack.tif"), hyper, imagej=True,
                 metadata={"axes": "TZCYX"})
# 3 channels of one time point.
channels = numpy.stack([pages + 100 * c for c in range(3)], axis=1).astype(numpy.uint16)
tifffile.imwrite(os.path.join(several, "channels.tif"), channels, imagej=True,
                 metadata={"axes": "ZCYX"})
# 12 pages that tifffile calls channels, a stack without its axes: read as slices.
tifffile.imwrite(os.path.join(several, "unnamed-axes.tif"), pages.astype(numpy.uint16),
                 imagej=True)
# 4-D NIfTI of 3 volumes, gzipped.
nibabel.save(nibabel.Nifti1Image(numpy.stack([variant(0, t) for t in range(3)], axis=3)
                                 .astype(numpy.int16), None),
             os.path.join(several, "volumes.nii.gz"))
# 4-D NRRD joined by unu from three 3-D ones, raw and gzip.
parts = []
for t in range(3):
    part = os.path.join(several, f"part{t}.nrrd")
    with open(part, "wb") as out:
        out.write(nrrd_header("short", "little", "raw").encode() + b"\n" +
                  file_order(variant(0, t), "<i2"))
    parts.append(part)
subprocess.run(["teem-unu", "join", "-i", *parts, "-a", "3", "-incr",
                "-o", os.path.join(several, "volumes.nrrd")], check=True)
subprocess.run(["teem-unu", "save", "-f", "nrrd", "-e", "gzip",
                "-i", os.path.join(several, "volumes.nrrd"),
                "-o", os.path.join(several, "volumes-gzip.nrrd")], check=True)
for part in parts:
    os.remove(part)
# 4-D MetaImage: its data after a header of its own (HeaderSize = -1), and compressed.
all_volumes = b"".join(file_order(variant(0, t), "<i2") for t in range(3))
with open(os.path.join(several, "trailing.raw"), "wb") as out:
    out.write(b"a header of 32 bytes, not data. " + all_volumes)
with open(os.path.join(several, "trailing.mhd"), "w") as out:
    out.write(mha_header("MET_SHORT", "False", "False", "trailing.raw")
              .replace("NDims = 3", "NDims = 4")
              .replace(f"DimSize = {NX} {NY} {NZ}", f"DimSize = {NX} {NY} {NZ} 3")
              .replace("ElementSpacing = 1 1 1", "ElementSpacing = 1 1 1 1")
              .replace("ElementDataFile", "HeaderSize = -1\nElementDataFile"))
with open(os.path.join(several, "compressed.mha"), "wb") as out:
    out.write(mha_header("MET_SHORT", "False", "True", "LOCAL")
              .replace("NDims = 3", "NDims = 4")
              .replace(f"DimSize = {NX} {NY} {NZ}", f"DimSize = {NX} {NY} {NZ} 3")
              .replace("ElementSpacing = 1 1 1", "ElementSpacing = 1 1 1 1").encode() +
              zlib.compress(all_volumes))

# Voxels that are not finite numbers, as nibabel and tifffile write them: the volume
# with NaN at 5 voxels, +inf at 2 and -inf at 1 (at the same places in each file).
nonfinite = volume.astype(numpy.float32)
flat = nonfinite.reshape(-1)
for index, value in zip([3, 700, 1500, 2222, 7000, 11, 4000, 7679],
                        [numpy.nan] * 5 + [numpy.inf] * 2 + [-numpy.inf]):
    flat[index] = value
nonfinite_folder = path("nonfinite")
os.makedirs(nonfinite_folder, exist_ok=True)
with open(os.path.join(nonfinite_folder, "places.txt"), "w") as out:
    out.write(" ".join(str(i) for i in numpy.flatnonzero(~numpy.isfinite(
        nonfinite.transpose(2, 1, 0).reshape(-1)))))
image = nibabel.Nifti1Image(nonfinite, None)
image.header.set_qform(None, code=0)
image.header.set_sform(None, code=0)
nibabel.save(image, os.path.join(nonfinite_folder, "nan.nii"))
tifffile.imwrite(os.path.join(nonfinite_folder, "nan.tif"),
                 numpy.ascontiguousarray(nonfinite.transpose(2, 1, 0)))
with open(os.path.join(nonfinite_folder, "nan.nrrd"), "wb") as out:
    out.write(nrrd_header("float", "little", "gzip").encode() + b"\n" +
              gzip.compress(file_order(nonfinite, "<f4")))

# Compressed files with one bit flipped near their end, in the deflate data's last
# bytes or in the gzip trailer's checksum and length.
damaged = path("damaged")
os.makedirs(damaged, exist_ok=True)
packed = open(path("gzip.nii.gz"), "rb").read()
for name, back in [("crc.nii.gz", 8), ("length.nii.gz", 2), ("data.nii.gz", 12)]:
    bytes_ = bytearray(packed)
    bytes_[len(bytes_) - back] ^= 0x10
    open(os.path.join(damaged, name), "wb").write(bytes(bytes_))
mha = open(path("compressed.mha"), "rb").read()
bytes_ = bytearray(mha)
bytes_[len(bytes_) - 2] ^= 0x01  # in zlib's adler32
open(os.path.join(damaged, "adler.mha"), "wb").write(bytes(bytes_))

# Volumes whose views would be far larger than their voxels: a line and rods in NRRD
# (written as unu writes raw NRRD) and a stack of 20 000 pages of 2 x 2 pixels.
thin = path("thin")
os.makedirs(thin, exist_ok=True)
for name, sizes in [("line.nrrd", (32767, 1, 1)), ("column.nrrd", (1, 1, 32767)),
                    ("rod.nrrd", (2, 2, 20000))]:
    count = sizes[0] * sizes[1] * sizes[2]
    with open(os.path.join(thin, name), "wb") as out:
        out.write((f"NRRD0004\ntype: short\ndimension: 3\nsizes: {sizes[0]} {sizes[1]} "
                   f"{sizes[2]}\nendian: little\nencoding: raw\n\n").encode() +
                  numpy.arange(count, dtype="<i2").tobytes())
tifffile.imwrite(os.path.join(thin, "pages.tif"),
                 (numpy.arange(20000 * 4) % 200).astype(numpy.uint8).reshape(20000, 2, 2),
                 photometric="minisblack")

if len(sys.argv) > 2:
    for name, syntax in [("dicom-jpeg-lossless", "1.2.840.10008.1.2.4.70"),
                         ("dicom-jpeg-ls", "1.2.840.10008.1.2.4.80")]:
        os.makedirs(path(name), exist_ok=True)
        for entry in sorted(os.listdir(path("dicom"))):
            subprocess.run([sys.argv[2], path("dicom", entry), path(name, entry), syntax],
                           check=True)
