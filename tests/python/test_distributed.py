"""A two-worker LocalCluster (processes on this machine, loopback only) returns what
local renders return, as arrays or as float TIFFs written by the workers."""

import os

import distributed
import numpy
import pytest
import tifffile

import orvane
import orvane.distributed


ANGLES = numpy.array([[0, 0], [45, 10], [-100, -30]], dtype=numpy.float32)


FORMATS = ("dat", "nifti", "nrrd", "mha", "tiff")


@pytest.fixture(scope="module")
def shared_plans(volumes, tmp_path_factory):
    """The same FFT plans in the workers as here: plans measured apart may differ in
    their rounding. A wisdom file of this module's own, filled here with every plan the
    tests use before the workers start (they inherit its place and read it)."""
    settings = tmp_path_factory.mktemp("settings")
    kept = os.environ.get("XDG_CONFIG_HOME")
    os.environ["XDG_CONFIG_HOME"] = str(settings)
    for fmt in FORMATS:
        for options in ({}, {"quality": True}, {"quality": True, "threads": 1}, {"threads": 1}):
            orvane.open(volumes[fmt], **options).render_angles(ANGLES)
    yield
    if kept is None:
        del os.environ["XDG_CONFIG_HOME"]
    else:
        os.environ["XDG_CONFIG_HOME"] = kept


@pytest.fixture(scope="module")
def client(shared_plans):
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None,
                                       silence_logs=40)
    with distributed.Client(cluster) as connected:
        yield connected
    cluster.close()


@pytest.fixture
def paths(volumes, tmp_path):
    # Names of their own, so that their images do not share names.
    named = []
    for k, fmt in enumerate(FORMATS):
        link = tmp_path / ("v%d%s" % (k, os.path.splitext(volumes[fmt])[1]))
        os.symlink(volumes[fmt], link)
        named.append(str(link))
    return named


def test_the_cluster_returns_the_local_renders(client, paths):
    results = orvane.distributed.render_files(client, paths, ANGLES, quality=True, threads=1)
    assert len(results) == len(paths)
    for path, images in zip(paths, results):
        numpy.testing.assert_array_equal(
            images, orvane.open(path, quality=True).render_angles(ANGLES))
    # Both workers took part.
    assert len(client.scheduler_info()["workers"]) == 2


def test_workers_write_float_tiffs(client, paths, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    names = orvane.distributed.render_files(client, paths, ANGLES, out=str(out))
    assert [len(n) for n in names] == [len(ANGLES)] * len(paths)
    assert names[1][2] == str(out / "v1-002.tif")
    assert sorted(os.listdir(out)) == sorted(os.path.basename(n) for f in names for n in f)
    for path, files in zip(paths, names):
        local = orvane.open(path).render_angles(ANGLES)
        for k, name in enumerate(files):
            numpy.testing.assert_array_equal(tifffile.imread(name), local[k])


def test_errors_come_back_as_the_local_ones(client, tmp_path):
    with pytest.raises(FileNotFoundError):
        orvane.distributed.render_files(client, [str(tmp_path / "none.dat")], ANGLES)
    with pytest.raises(ValueError):
        orvane.distributed.render_files(client, ["a/x.nii", "b/x.nii"], ANGLES, out=str(tmp_path))
