"""Writes the starting corpus for fuzz-import: one small valid file per reader.

Usage: make-import-seeds.py DIR NAMES [COMPRESS-DICOM]

NAMES is the fuzzer's list of file names, one a line, as `fuzz-import -print_names=1`
prints it (they come from the format table). With the path of the compress-dicom
tool, the DICOM seed is also written in the JPEG syntaxes, whose pixels the program
decodes in a process of its own.

Each seed is one byte that picks the file's name in the fuzzer (its index into the
fuzzer's list of names), then the file. The seeds are the same bytes at every run (no
time stamps, no random identifiers), so that runs of the fuzzer start alike.
"""
import gzip
import io
import os
import struct
import sys
import zlib

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
with open(sys.argv[2]) as listing:
    names = listing.read().split()
NIFTI, NIFTI_GZ, NRRD, MHA, TIFF, DICOM = (
    names.index("volume" + ending)
    for ending in (".nii", ".nii.gz", ".nrrd", ".mha", ".tif", ".dcm"))
voxels = bytes((x * 7 + y * 3 + z) % 50 for z in range(3) for y in range(4) for x in range(5))


def seed(name, index, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(bytes([index]) + data)


def nifti(datatype, bitpix, data):
    header = bytearray(352)
    struct.pack_into("<i", header, 0, 348)
    struct.pack_into("<8h", header, 40, 3, 5, 4, 3, 1, 1, 1, 1)
    struct.pack_into("<2h", header, 70, datatype, bitpix)
    struct.pack_into("<8f", header, 76, 1, 1, 2, 3, 1, 1, 1, 1)
    struct.pack_into("<3f", header, 108, 352, 2.0, -1.0)
    struct.pack_into("<2h", header, 252, 1, 1)  # qform and sform codes
    struct.pack_into("<12f", header, 280, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0)
    header[344:348] = b"n+1\0"
    return bytes(header) + data


seed("nifti-uint8", NIFTI, nifti(2, 8, voxels))
seed("nifti-float", NIFTI, nifti(16, 32, struct.pack(f"<{len(voxels)}f", *voxels)))
seed("nifti-gz", NIFTI_GZ, gzip.compress(nifti(2, 8, voxels), mtime=0))
nrrd = b"NRRD0004\ntype: uchar\ndimension: 3\nsizes: 5 4 3\n"
seed("nrrd-raw", NRRD, nrrd + b"encoding: raw\nspace: RAS\n"
     b"space directions: (1,0,0) (0,2,0) (0,0,3)\n\n" + voxels)
seed("nrrd-gzip", NRRD, nrrd + b"encoding: gzip\n\n" + gzip.compress(voxels, mtime=0))
mha = b"NDims = 3\nDimSize = 5 4 3\nElementSpacing = 1 2 3\nTransformMatrix = 1 0 0 0 1 0 0 0 1\n"
seed("mha-raw", MHA, mha + b"ElementType = MET_UCHAR\nElementDataFile = LOCAL\n" + voxels)
seed("mha-zlib", MHA, mha + b"CompressedData = True\nElementType = MET_UCHAR\n"
     b"ElementDataFile = LOCAL\n" + zlib.compress(voxels))
try:
    import numpy
    import tifffile
    stack = io.BytesIO()
    tifffile.imwrite(stack, numpy.frombuffer(voxels, numpy.uint8).reshape(3, 4, 5), imagej=True,
                     metadata={"spacing": 2.5})
    seed("tiff", TIFF, stack.getvalue())
except ImportError:
    pass
try:
    import pydicom
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.uid import (ExplicitVRLittleEndian, ImplicitVRLittleEndian, RLELossless,
                             generate_uid)

    def dicom_seed(name, syntax):
        ds = Dataset()
        ds.file_meta = FileMetaDataset()
        ds.file_meta.MediaStorageSOPClassUID = pydicom.uid.CTImageStorage
        ds.file_meta.MediaStorageSOPInstanceUID = generate_uid(entropy_srcs=[name])
        ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SeriesInstanceUID = generate_uid(entropy_srcs=["series"])
        ds.Modality = "CT"
        ds.ImagePositionPatient = [0, 0, 0]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [1, 1]
        ds.RescaleSlope, ds.RescaleIntercept = 1, -10
        ds.Rows, ds.Columns = 4, 5
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
        ds.PixelData = voxels[:20]
        if syntax == RLELossless:
            ds.compress(RLELossless, encoding_plugin="pydicom")
        elif syntax == ImplicitVRLittleEndian:
            ds.file_meta.TransferSyntaxUID = syntax
            ds.is_implicit_VR = True
        dicom = io.BytesIO()
        ds.save_as(dicom, write_like_original=False)
        seed(name, DICOM, dicom.getvalue())

    def multi_frame_seed(name, sop_class, frames):
        """Frames placed by per-frame functional groups (enhanced) or by offsets (RT dose)."""
        from pydicom.sequence import Sequence
        ds = Dataset()
        ds.file_meta = FileMetaDataset()
        ds.file_meta.MediaStorageSOPClassUID = sop_class
        ds.file_meta.MediaStorageSOPInstanceUID = generate_uid(entropy_srcs=[name])
        ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SOPClassUID = sop_class
        ds.SeriesInstanceUID = generate_uid(entropy_srcs=[name, "series"])
        ds.Rows, ds.Columns, ds.NumberOfFrames = 4, 5, 3
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
        frames(ds, Dataset, Sequence)
        ds.PixelData = voxels[:60]
        dicom = io.BytesIO()
        ds.save_as(dicom, write_like_original=False)
        seed(name, DICOM, dicom.getvalue())

    def enhanced(ds, Dataset, Sequence):
        def item(**sequences):
            group = Dataset()
            for keyword, values in sequences.items():
                inner = Dataset()
                for key, value in values.items():
                    setattr(inner, key, value)
                setattr(group, keyword, Sequence([inner]))
            return group
        ds.Modality = "CT"
        ds.SharedFunctionalGroupsSequence = Sequence([item(
            PlaneOrientationSequence={"ImageOrientationPatient": [1, 0, 0, 0, 1, 0]},
            PixelMeasuresSequence={"PixelSpacing": [1, 2], "SliceThickness": 3},
            PixelValueTransformationSequence={"RescaleSlope": 1, "RescaleIntercept": -10,
                                              "RescaleType": "HU"})])
        ds.PerFrameFunctionalGroupsSequence = Sequence([item(
            PlanePositionSequence={"ImagePositionPatient": [0, 0, 3 * k]}) for k in range(3)])

    def dose(ds, Dataset, Sequence):
        ds.Modality = "RTDOSE"
        ds.ImagePositionPatient = [0, 0, 0]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [1, 2]
        ds.GridFrameOffsetVector = [0, 3, 6]
        ds.DoseGridScaling = 0.5

    dicom_seed("dicom", ExplicitVRLittleEndian)
    multi_frame_seed("dicom-enhanced", pydicom.uid.EnhancedCTImageStorage, enhanced)
    multi_frame_seed("dicom-rtdose", pydicom.uid.RTDoseStorage, dose)
    # A dual-format file: a TIFF header in the preamble.
    with open(os.path.join(folder, "dicom"), "rb") as plain:
        data = plain.read()
    seed("dicom-tiff-preamble", DICOM, b"II*\0\x08\0\0\0" + data[9:])
    dicom_seed("dicom-implicit", ImplicitVRLittleEndian)
    try:
        dicom_seed("dicom-rle", RLELossless)
    except Exception:  # an older pydicom without the RLE encoder
        pass
    if len(sys.argv) > 3:
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as scratch:
            plain = os.path.join(scratch, "plain.dcm")
            with open(os.path.join(folder, "dicom"), "rb") as source, open(plain, "wb") as out:
                out.write(source.read()[1:])
            for name, syntax in [("dicom-jpeg-lossless", "1.2.840.10008.1.2.4.70"),
                                 ("dicom-jpeg-ls", "1.2.840.10008.1.2.4.80"),
                                 ("dicom-jpeg-baseline", "1.2.840.10008.1.2.4.50")]:
                packed = os.path.join(scratch, name)
                subprocess.run([sys.argv[3], plain, packed, syntax], check=True)
                with open(packed, "rb") as data:
                    seed(name, DICOM, data.read())
except ImportError:
    pass
