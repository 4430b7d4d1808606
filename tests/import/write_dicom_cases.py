"""Writes DICOM files as scanners and other tools do, for the real-file tests.

Usage: write_dicom_cases.py FOLDER

Series written by pydicom with rounded or jittered positions, per-image rescales,
unusable rescale slopes, single images with a depth of their own, enhanced
multi-frame and RT dose files, folders with entries that cannot be read; and
pydicom's own test files (a dual-format DICOM/TIFF file, big-endian, deflated and RT
dose files), copied from where pydicom keeps them. The voxels of every series are
100 + 10 * (the slice's position along z in mm) + x + 2 * y, so that a slice read at
another position than the file's shows it, and interpolation along z is exact.
"""
import os
import shutil
import sys

import numpy
import pydicom
from pydicom.data import get_testdata_file
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence
from pydicom.uid import generate_uid

from dicom_writing import explicit_little_dataset

folder = sys.argv[1]
NX, NY = 6, 5


def path(*names):
    return os.path.join(folder, *names)


def values(z):
    x, y = numpy.meshgrid(numpy.arange(NX), numpy.arange(NY), indexing="xy")
    return 100.0 + 10.0 * z + x + 2.0 * y  # indexed [y, x]


def image_dataset(sop_class, modality="CT"):
    ds = explicit_little_dataset(sop_class)
    ds.StudyInstanceUID = generate_uid()
    ds.Modality = modality
    ds.Rows, ds.Columns = NY, NX
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 1
    return ds


def write_series(name, positions, *, slopes=None, intercept=0.0, thickness=None,
                 between=None, depth_of=None, slope_text=None,
                 orientation=(1, 0, 0, 0, 1, 0)):
    """One file per position along the table (z); the value of slice k is
    values(depth_of(k))."""
    target = path(name)
    os.makedirs(target, exist_ok=True)
    series = generate_uid()
    for k, z in enumerate(positions):
        ds = image_dataset(pydicom.uid.CTImageStorage)
        ds.SeriesInstanceUID = series
        ds.InstanceNumber = k + 1
        ds.ImagePositionPatient = [-10.0, 20.0, z]
        ds.ImageOrientationPatient = list(orientation)
        ds.PixelSpacing = [1.0, 1.0]
        if thickness is not None:
            ds.SliceThickness = thickness
        if between is not None:
            ds.SpacingBetweenSlices = between
        slope = slopes[k] if slopes else 0.02
        ds.RescaleSlope = slope if slope_text is None else 9.5
        ds.RescaleIntercept = intercept
        truth = values(depth_of(k) if depth_of else z)
        ds.PixelData = numpy.round((truth - intercept) / slope).astype("<i2").tobytes()
        file = os.path.join(target, f"slice{k:02d}.dcm")
        ds.save_as(file, write_like_original=False)
        if slope_text is not None:
            # Values pydicom will not write as numbers, put in place of the slope.
            with open(file, "rb") as original:
                data = original.read()
            assert len(slope_text) == 4
            with open(file, "wb") as out:
                out.write(data.replace(b"9.5 ", slope_text.encode(), 1))


write_series("rounded-two-decimals", [round(k * 0.625, 2) for k in range(24)])
write_series("rounded-one-decimal", [round(k * 1.25, 1) for k in range(24)])
write_series("seven-tenths", [round(k * 0.7, 1) for k in range(24)])
write_series("jittered", [k + 0.03 * ((k * 7) % 5 - 2) / 2.0 for k in range(24)])
# The middle image 0.1 mm off: the fitted grid starts 0.02 mm up, slice 2 is read
# between images 1 and 2.
write_series("off-grid", [0.0, 1.0, 2.1, 3.0, 4.0])
write_series("rounded-missing",
             [round(k * 0.625, 2) for k in range(24) if k != 12])
write_series("rescale-varies", [2.0 * k for k in range(4)], slopes=[0.01, 0.02, 0.02, 0.04])
for text, name in [("NaN ", "slope-nan"), ("inf ", "slope-inf"), ("0.0 ", "slope-zero")]:
    write_series(name, [2.0 * k for k in range(3)], slope_text=text)
# The image plane tilted by 20 degrees about the patient's left while the table moves
# 1 mm per slice: the slices step along z, not along the image's normal.
write_series("gantry-tilt", [float(k) for k in range(8)],
             orientation=(1, 0, 0, 0, 0.9396926, -0.3420201))
# Rows and columns at 45 degrees: 1 mm slices along the normal, not 0.7 mm.
write_series("non-orthonormal", [float(k) for k in range(6)], orientation=(1, 0, 0, 0.7, 0.7, 0))
write_series("single-thickness", [5.0], thickness=2.5)
write_series("single-spacing", [5.0], thickness=2.5, between=3.0)
write_series("single-bare", [5.0])

# Sixteen good slices among entries that cannot be read.
write_series("bad-entries", [2.0 * k for k in range(16)])
os.symlink("nowhere.dcm", path("bad-entries", "dangling.dcm"))
os.mkfifo(path("bad-entries", "fifo.dcm"))
os.symlink("/dev/zero", path("bad-entries", "zero.dcm"))

# pydicom's own files, each in a folder of its own.
for name in ["CT_small.dcm", "MR_small_bigendian.dcm", "image_dfl.dcm", "rtdose.dcm"]:
    os.makedirs(path("pydicom-" + name[:-4]), exist_ok=True)
    shutil.copy(get_testdata_file(name), path("pydicom-" + name[:-4], name))

# A segmentation: its positions are in per-frame groups, it is no image volume.
seg = image_dataset("1.2.840.10008.5.1.4.1.1.66.4", modality="SEG")
seg.SeriesInstanceUID = generate_uid()
seg.BitsAllocated, seg.BitsStored, seg.HighBit, seg.PixelRepresentation = 1, 1, 0, 0
seg.NumberOfFrames = 1
seg.PixelData = bytes(4)
os.makedirs(path("seg"), exist_ok=True)
seg.save_as(path("seg", "seg.dcm"), write_like_original=False)


def frame_group(**sequences):
    item = Dataset()
    for keyword, content in sequences.items():
        inner = Dataset()
        for key, value in content.items():
            setattr(inner, key, value)
        setattr(item, keyword, Sequence([inner]))
    return item


def enhanced(name, positions, *, shared_rescale=True, per_frame_positions=True,
             shared_slope=0.05):
    os.makedirs(path(name), exist_ok=True)
    """An Enhanced CT image of one frame per position, as its functional groups place it."""
    ds = image_dataset(pydicom.uid.EnhancedCTImageStorage)
    ds.SeriesInstanceUID = generate_uid()
    ds.NumberOfFrames = len(positions)
    shared = {"PlaneOrientationSequence": {"ImageOrientationPatient": [1, 0, 0, 0, 1, 0]},
              "PixelMeasuresSequence": {"PixelSpacing": [0.5, 0.5], "SliceThickness": 1.0}}
    if shared_rescale:
        shared["PixelValueTransformationSequence"] = {
            "RescaleSlope": shared_slope, "RescaleIntercept": -1024.0, "RescaleType": "HU"}
    ds.SharedFunctionalGroupsSequence = Sequence([frame_group(**shared)])
    frames = []
    for k, z in enumerate(positions):
        groups = {}
        if per_frame_positions:
            groups["PlanePositionSequence"] = {"ImagePositionPatient": [-10.0, 20.0, z]}
        if not shared_rescale:
            groups["PixelValueTransformationSequence"] = {
                "RescaleSlope": 0.01 * (1 + k), "RescaleIntercept": 0.0, "RescaleType": "HU"}
        frames.append(frame_group(**groups))
    ds.PerFrameFunctionalGroupsSequence = Sequence(frames)
    data = []
    for k in range(len(positions)):
        slope, intercept = (0.05, -1024.0) if shared_rescale else (0.01 * (1 + k), 0.0)
        data.append(numpy.round((values(positions[k]) - intercept) / slope).astype("<i2"))
    ds.PixelData = numpy.stack(data).tobytes()
    ds.save_as(path(name, name + ".dcm"), write_like_original=False)



# Stored from the top down, as many scanners do.
enhanced("enhanced-ct", [6.0 - 1.5 * k for k in range(5)])
enhanced("enhanced-per-frame", [1.5 * k for k in range(4)], shared_rescale=False)
enhanced("enhanced-no-positions", [1.5 * k for k in range(3)], per_frame_positions=False)
enhanced("enhanced-slope-zero", [1.5 * k for k in range(3)], shared_slope=0.0)

# An RT dose of its own: frames at GridFrameOffsetVector from the image position, the
# dose scaled by DoseGridScaling.
dose = image_dataset(pydicom.uid.RTDoseStorage, modality="RTDOSE")
dose.SeriesInstanceUID = generate_uid()
dose.BitsAllocated, dose.BitsStored, dose.HighBit, dose.PixelRepresentation = 32, 32, 31, 0
dose.NumberOfFrames = 4
dose.ImagePositionPatient = [-10.0, 20.0, 30.0]
dose.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
dose.PixelSpacing = [2.0, 2.0]
dose.GridFrameOffsetVector = [0.0, 3.0, 6.0, 9.0]
dose.FrameIncrementPointer = 0x3004000C
dose.DoseGridScaling = 0.001
dose.DoseUnits = "GY"
dose.PixelData = numpy.stack(
    [numpy.round(values(30.0 + 3.0 * k) / 0.001).astype("<u4") for k in range(4)]).tobytes()
os.makedirs(path("rtdose"), exist_ok=True)
dose.save_as(path("rtdose", "rtdose.dcm"), write_like_original=False)
