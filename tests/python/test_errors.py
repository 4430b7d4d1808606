"""Errors reach Python as the named exceptions with the programs' one-line message."""

import errno
import os
import subprocess

import numpy
import pytest

import orvane
from conftest import render_tool


def tool_message(*arguments):
    result = subprocess.run([render_tool(), *arguments], capture_output=True, text=True)
    assert result.returncode != 0
    line = result.stderr.strip()
    assert line.startswith("orvane-render: ") and "\n" not in line
    return line[len("orvane-render: "):]


def test_a_missing_file_raises_file_not_found_with_the_programs_message(tmp_path):
    missing = str(tmp_path / "nowhere.nii")
    with pytest.raises(FileNotFoundError) as raised:
        orvane.open(missing)
    assert isinstance(raised.value, OSError)
    assert str(raised.value) == tool_message(missing, "-o", str(tmp_path / "x.f32"))
    assert raised.value.errno == errno.ENOENT


def test_an_unreadable_file_raises_permission_error(tmp_path, volumes):
    if os.geteuid() == 0:
        pytest.skip("root reads every file")
    path = tmp_path / "locked.dat"
    path.write_bytes(open(volumes["dat"], "rb").read())
    path.chmod(0)
    with pytest.raises(PermissionError):
        orvane.open(str(path))


@pytest.mark.parametrize("name, content", [
    ("truncated.dat", b"\x40\x00\x40\x00\x40\x00" + b"\x00" * 100),
    ("empty.nii", b""),
    ("garbage.nrrd", b"NRRD0004\ntype: short\ndimension: 2\n\n"),
])
def test_bad_content_raises_value_error_with_the_programs_message(tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content)
    with pytest.raises(ValueError) as raised:
        orvane.open(str(path))
    assert str(raised.value) == tool_message(str(path), "-o", str(tmp_path / "x.f32"))


@pytest.mark.parametrize("data, message", [
    (numpy.zeros((8, 8)), "from_array needs a 3-D array indexed [i, j, k], not one of 2 dimensions"),
    (numpy.zeros((4, 4, 4, 2)), "not one of 4 dimensions"),
    (numpy.zeros((4, 4, 4), dtype=numpy.complex64), "complex64, which cannot be shown"),
    (numpy.zeros((4, 4, 4), dtype=numpy.float16), "float16, which cannot be shown"),
    (numpy.zeros((4, 0, 4)), "has no elements along axis 1"),
    (numpy.zeros((4, 4, 4), dtype=">f4"), "big-endian"),
    ([[[1.0]]], "needs a numpy array"),
])
def test_arrays_that_are_no_volume_raise_value_error(data, message):
    with pytest.raises(ValueError, match=None) as raised:
        orvane.from_array(data)
    assert message in str(raised.value)


def test_non_finite_values_name_the_element():
    data = numpy.ones((6, 5, 4), dtype=numpy.float32)
    data[3, 2, 1] = numpy.nan
    with pytest.raises(ValueError) as raised:
        orvane.from_array(data)
    assert str(raised.value) == '"array" holds a value that is NaN or infinite at [3, 2, 1]'


@pytest.mark.parametrize("call, message", [
    (lambda v: v.render(view="sideways"), "view needs one of front, back"),
    (lambda v: v.render_angles([1, 2, 3]), "needs an array of (yaw, pitch) rows"),
    (lambda v: v.render_drags(numpy.zeros((3, 3))), "needs an array of (DX, DY) rows"),
    (lambda v: v.grey(window=(5.0, 1.0)), "minimum must be below its maximum"),
])
def test_bad_arguments_raise_value_error(volumes, call, message):
    volume = orvane.open(volumes["dat"])
    with pytest.raises(ValueError) as raised:
        call(volume)
    assert message in str(raised.value)
    volume.render()  # the volume is still whole


@pytest.mark.parametrize("call", [
    lambda: orvane.from_array(numpy.ones((4, 4, 4)), numpy.eye(3)),
    lambda: orvane.from_array(numpy.ones((4, 4, 4)), numpy.eye(4), spacing=(1, 1, 1)),
    lambda: orvane.from_array(numpy.ones((4, 4, 4)), spacing=(1, 0, 1)),
    lambda: orvane.from_array(numpy.ones((4, 4, 4)), numpy.zeros((4, 4))),
    lambda: orvane.from_array(numpy.ones((4, 4, 4)), threads=-1),
])
def test_bad_placement_or_settings_raise_value_error(call):
    with pytest.raises(ValueError):
        call()
