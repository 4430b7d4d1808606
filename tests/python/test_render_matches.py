"""The package's floats are orvane-render's for the same volume and options, bit for
bit, in every format and mode; batches equal their single views; the grey image is
the PNG's; and the properties describe what was loaded."""

import subprocess

import numpy
import pytest
from PIL import Image

import orvane
from conftest import EXTENT, orvane_render, phantom, read_f32, render_tool, write_nifti

# (format, keyword arguments of orvane.open, orvane-render's options, drag, view)
CASES = [
    ("dat", {}, [], (0, 0), None),
    ("dat", {}, [], (30, -20), None),
    ("dat", {"threads": 1}, ["--threads", "1"], (-45, 10), "top"),
    ("dat", {"quality": True}, ["--quality"], (25, 5), None),
    ("dat", {"wide": True}, ["--wide"], (40, 40), None),
    ("nifti", {}, [], (0, 0), None),
    ("nifti", {}, [], (15, 35), "left"),
    ("nifti", {"quality": True, "wide": True}, ["--quality", "--wide"], (-30, 0), None),
    ("nifti-gz", {"ct": True}, ["--ct"], (10, 10), None),
    ("nrrd", {}, [], (60, -15), None),
    ("nrrd", {"quality": True}, ["--quality"], (0, 0), "back"),
    ("mha", {}, [], (-20, 25), None),
    ("mha", {"full_resolution": True}, ["--full-resolution"], (5, 0), "right"),
    ("tiff", {}, [], (90, 0), None),
    ("tiff", {"threads": 3}, ["--threads", "3"], (0, 45), "bottom"),
    # A CT series: converted from Hounsfield units by default, as the viewer does.
    ("dicom", {}, [], (20, 10), None),
    ("dicom", {"quality": True, "ct": True}, ["--quality", "--ct"], (0, 0), "top"),
]


def tool_arguments(drag, view):
    arguments = []
    if drag != (0, 0):
        arguments += ["--drag", f"{drag[0]},{drag[1]}"]
    if view:
        arguments += ["--view", view]
    return arguments


@pytest.mark.parametrize("fmt, options, flags, drag, view", CASES)
def test_view_equals_orvane_render(volumes, tmp_path, fmt, options, flags, drag, view):
    out = tmp_path / "view.f32"
    orvane_render(volumes[fmt], out, *flags, *tool_arguments(drag, view))
    expected = read_f32(out)
    volume = orvane.open(volumes[fmt], **options)
    image = volume.render(drag, view=view)
    assert image.dtype == numpy.float32
    assert image.shape == expected.shape == (volume.image_size, volume.image_size)
    assert numpy.abs(expected).max() > 0, "the view must show something"
    numpy.testing.assert_array_equal(image, expected)


@pytest.mark.parametrize("fmt, options, flags", [
    ("dat", {}, []),
    ("nifti", {"quality": True}, ["--quality"]),
])
def test_batches_equal_views_files_and_single_views(volumes, tmp_path, fmt, options, flags):
    angles = numpy.array([[0, 0], [30, -10], [-75.5, 40], [180, 0]], dtype=numpy.float32)
    drags = numpy.array([[0, 0], [12, 7], [-90, 3]], dtype=numpy.float32)
    volume = orvane.open(volumes[fmt], **options)

    by_angle = volume.render_angles(angles)
    by_drag = volume.render_drags(drags)
    assert by_angle.shape == (4, volume.image_size, volume.image_size)
    for row, image in zip(angles, by_angle):
        if row[0] == 0 and row[1] == 0:
            numpy.testing.assert_array_equal(image, volume.render())
    for row, image in zip(drags, by_drag):
        numpy.testing.assert_array_equal(image, volume.render(tuple(row)))
    # Distinct views give distinct images: the batch is not one view repeated.
    assert not numpy.array_equal(by_angle[1], by_angle[2])

    for name, rows, batch, extra in [("angles", angles, by_angle, ["--angles"]),
                                     ("drags", drags, by_drag, [])]:
        views = tmp_path / f"{name}.txt"
        views.write_text("".join(f"{a:g},{b:g}\n" for a, b in rows))
        orvane_render(volumes[fmt], tmp_path / f"{name}.f32", "--views", str(views), *extra,
                      *flags)
        for k, image in enumerate(batch):
            numpy.testing.assert_array_equal(image, read_f32(tmp_path / f"{name}-{k:03d}.f32"))


@pytest.mark.parametrize("grey_options, flags", [
    ({}, []),
    ({"invert": True}, ["--invert"]),
    ({"window": (0.0, 2000.0)}, ["--window", "0,2000"]),
    ({"auto_contrast": True}, ["--auto-contrast"]),
])
def test_grey_equals_png(volumes, tmp_path, grey_options, flags):
    out = tmp_path / "view.png"
    orvane_render(volumes["nifti"], out, "--drag", "20,-5", *flags)
    expected = numpy.asarray(Image.open(out).convert("L"))
    volume = orvane.open(volumes["nifti"])
    volume.render((70, 70))  # an earlier view must not change the next grey image
    grey = volume.grey((20, -5), **grey_options)
    assert grey.dtype == numpy.uint8
    numpy.testing.assert_array_equal(grey, expected)


def test_grey_of_a_dim_volume_equals_png(tmp_path):
    # A dim NIfTI volume: its first contrast is the percentile window of its first image
    # (a .dat volume's would be the exposure rule), kept for every view, as in
    # orvane-render.
    path = tmp_path / "dim.nii"
    write_nifti(str(path), phantom().astype(numpy.float32) * 0.75, numpy.eye(4))
    volume = orvane.open(str(path))
    for drag, view in [((0, 0), None), ((33, -12), "right"), ((-60, 45), None)]:
        out = tmp_path / "dim.png"
        run = orvane_render(str(path), out, "--json", *tool_arguments(drag, view))
        if drag == (0, 0):
            assert '"window":' in run.stdout, run.stdout
        numpy.testing.assert_array_equal(volume.grey(drag, view=view),
                                         numpy.asarray(Image.open(out).convert("L")))


def test_properties_describe_the_load(volumes):
    info = subprocess.run([render_tool(), volumes["nrrd"], "--info"], capture_output=True,
                          text=True, check=True).stdout
    volume = orvane.open(volumes["nrrd"])
    assert volume.extents == EXTENT
    assert volume.spacing == pytest.approx((1.0, 1.5, 2.5))
    assert f"cube edge: {volume.edge}\n" in info
    assert volume.pixel_size == pytest.approx(1.0)
    assert volume.image_size == volume.edge
    # Automatic: the quality mode for every format but .dat, as --info says.
    assert volume.mode == "quality"
    assert f"mode: {volume.mode}\n" in info
    wide = orvane.open(volumes["dat"], wide=True, quality=True)
    assert (wide.edge, wide.image_size, wide.mode) == (64, 96, "quality")
    with pytest.raises(AttributeError):
        volume.edge = 3


def test_version_is_the_programs():
    version = subprocess.run([render_tool(), "--version"], capture_output=True, text=True,
                             check=True).stdout
    assert version == f"orvane-render {orvane.__version__}\n"
