"""Rendering a set of volumes across a dask.distributed cluster.

Each volume is one task: its worker opens the file once and renders every angle, so
that only the paths and the angles travel to the workers. The images come back as
arrays, or, with `out`, the workers write them as float TIFFs and only their paths
come back, so that a large set never passes through the scheduler.
"""

import os

import numpy


def _frame_name(out, path, frame, frames):
    # As orvane-render numbers a series: "-" and at least three digits.
    stem = os.path.basename(os.path.normpath(os.fspath(path)))
    for suffix in (".nii.gz", ".gz"):
        if stem.endswith(suffix):
            stem = stem[: -len(suffix)]
            break
    stem = os.path.splitext(stem)[0]
    digits = max(3, len(str(frames - 1)))
    return os.path.join(out, f"{stem}-{frame:0{digits}d}.tif")


def _render_one(path, angles, out, options):
    import orvane
    from orvane import _orvane

    volume = orvane.open(path, **options)
    images = volume.render_angles(angles)
    if out is None:
        return images
    names = [_frame_name(out, path, k, len(angles)) for k in range(len(angles))]
    description = f"{os.path.basename(os.fspath(path))}; yaw,pitch views; real parts of the slice"
    _orvane._write_float_tiffs(names, images, description.encode("ascii", "replace").decode())
    return names


def render_files(client, paths, angles, *, out=None, **options):
    """Renders every (yaw, pitch) row of `angles` of every volume in `paths`.

    One task per volume on the dask.distributed `client`; `options` are orvane.open's
    (quality, wide, ct, full_resolution, threads). Returns one (B, N, N) float32 array
    per path, in the order of `paths`; with `out` (a folder), the workers write each
    image to out/NAME-KKK.tif and the lists of file names come back instead.
    Raises what orvane.open raises for the first volume that fails, and ValueError when
    two volumes would write files of the same name.
    """
    paths = [os.fspath(p) for p in paths]
    angles = numpy.asarray(angles, dtype=numpy.float32)
    if angles.ndim != 2 or angles.shape[1] != 2:
        raise ValueError("angles needs (yaw, pitch) rows, shape (B, 2)")
    if out is not None:
        out = os.fspath(out)
        names = [_frame_name(out, p, 0, len(angles)) for p in paths]
        if len(set(names)) != len(names):
            raise ValueError("two volumes of the set have the same name, so their images "
                             f"would overwrite each other in {out!r}")
    futures = client.map(_render_one, paths, angles=angles, out=out, options=options,
                         pure=False)
    return client.gather(futures)
