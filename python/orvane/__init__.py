"""Orvane's frequency-domain renderer for Python.

A volume is padded to a cube and transformed once; each view is then the inverse 2-D
transform of a central slice of its spectrum (the projection-slice theorem), the same
floats as orvane-render writes for the same options.

    volume = orvane.open("head.nii.gz")
    image = volume.render((30, -10))          # float32 (N, N), top row first
    stack = volume.render_angles([[0, 0], [90, 0]])

Loading and rendering release the GIL: distinct volumes render side by side from
Python threads, and one volume used from several threads renders one view at a time.
"""

import os as _os

from orvane._orvane import Volume, __version__
from orvane import _orvane
from orvane._orvane import from_array as _from_array
from orvane._orvane import open as _open

__all__ = ["Volume", "__version__", "open", "from_array"]


def _use_installed_decoder():
    # JPEG-compressed DICOM pixels are decoded by a program of their own. An installed
    # package has it beside the installed programs; the build tree's module knows its
    # own. ORVANE_DICOM_DECODER, when set, chooses for both.
    if _os.environ.get("ORVANE_DICOM_DECODER"):
        return
    installed = _os.path.normpath(_os.path.join(_os.path.dirname(_os.path.abspath(__file__)),
                                                _orvane._dicom_decoder_from_package))
    if _os.access(installed, _os.X_OK):
        _os.environ["ORVANE_DICOM_DECODER"] = installed


_use_installed_decoder()


def open(path, *, quality=None, wide=False, ct=None, full_resolution=False, threads=0):
    """Opens a volume of any format the programs read, with the viewer's defaults.

    quality: the quality mode (View > High Quality); None chooses as the viewer does
    (the quality mode for the scanner formats, the fast one for .dat files). wide: a
    1.5 N x 1.5 N image. ct: True converts Hounsfield units, False never does; None
    converts the volumes that are marked or recognised as CT, as the viewer does.
    full_resolution: refuse a volume that does not fit in memory instead of binning it.
    threads: threads for loading and rendering, 0 for one per core.

    Raises OSError when the file cannot be read and ValueError when its content or an
    argument is wrong, with the programs' one-line message.
    """
    return _open(path, quality=quality, wide=wide, ct=ct, full_resolution=full_resolution,
                 threads=threads)


def from_array(data, affine=None, *, spacing=None, quality=None, wide=False, ct=False,
               threads=0):
    """A volume from a 3-D numpy array of real values indexed [i, j, k].

    affine is the 4 x 4 voxel-to-RAS matrix as nibabel gives it, so that
    from_array(img.get_fdata(), img.affine) renders as opening the file does; without
    it, spacing gives the voxel size of an unoriented volume (1, 1, 1 by default). The
    array is read slice by slice into the renderer's cube, with no other copy.

    Raises ValueError for an array that is not 3-D, of a type that is not real, or
    holding NaN or infinite values.
    """
    return _from_array(data, affine, spacing=spacing, quality=quality, wide=wide, ct=ct,
                       threads=threads)
