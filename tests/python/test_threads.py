"""Loading and rendering let other Python threads run; distinct volumes render side by
side with their own results; one volume shared by threads gives every thread the
views it asked for."""

import threading

import numpy
import pytest

import orvane
from conftest import phantom

ANGLES = numpy.array([[k * 7.0, (k % 9) * 10.0 - 40.0] for k in range(60)], dtype=numpy.float32)


def count_while(work):
    """Runs `work` on a thread and counts, on this one, how often Python ran meanwhile."""
    done = threading.Event()
    result = {}

    def run():
        try:
            result["value"] = work()
        finally:
            done.set()

    worker = threading.Thread(target=run)
    worker.start()
    counted = 0
    while not done.is_set():
        counted += 1
    worker.join()
    return counted, result.get("value")


@pytest.fixture(scope="module")
def big():
    return phantom((96, 90, 84), seed=5)


def test_loading_and_rendering_release_the_gil(big):
    # With the GIL held through the call, the counting loop could not run at all while
    # the other thread is inside it; it runs thousands of times when the GIL is released.
    counted, volume = count_while(lambda: orvane.from_array(big, numpy.eye(4), threads=1))
    assert counted > 1000, counted
    counted, images = count_while(lambda: volume.render_angles(ANGLES))
    assert images.shape[0] == len(ANGLES)
    assert counted > 1000, counted


def test_distinct_volumes_render_side_by_side(big):
    volumes = [orvane.from_array(big * (k + 1), numpy.eye(4), threads=1) for k in range(2)]
    alone = [v.render_angles(ANGLES) for v in volumes]
    together = [None, None]
    barrier = threading.Barrier(2)

    def render(k):
        barrier.wait()
        together[k] = volumes[k].render_angles(ANGLES)

    threads = [threading.Thread(target=render, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(2):
        numpy.testing.assert_array_equal(together[k], alone[k])
    assert not numpy.array_equal(alone[0], alone[1])


def test_one_volume_from_many_threads_is_safe(big):
    volume = orvane.from_array(big, numpy.eye(4), threads=2)
    drags = [(k * 11.0, -k * 3.0) for k in range(8)]
    expected = {d: volume.render(d) for d in drags}
    expected_grey = {d: volume.grey(d, invert=True) for d in drags}
    failures = []
    barrier = threading.Barrier(4)

    def hammer(offset):
        barrier.wait()
        for round_ in range(6):
            d = drags[(offset + round_) % len(drags)]
            if not numpy.array_equal(volume.render(d), expected[d]):
                failures.append(("render", d))
            if not numpy.array_equal(volume.grey(d, invert=True), expected_grey[d]):
                failures.append(("grey", d))

    threads = [threading.Thread(target=hammer, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_the_exposure_of_one_volume_does_not_move_another():
    # A dim and a bright volume choose different exponents; rendering one between the
    # other's grey images must not change them.
    dim = orvane.from_array(phantom() // 40, numpy.eye(4), threads=1)
    bright = orvane.from_array(phantom().astype(numpy.float32) * 50, numpy.eye(4), threads=1)
    first = dim.grey((10, 10))
    bright.grey((10, 10))
    numpy.testing.assert_array_equal(dim.grey((10, 10)), first)


def test_files_of_every_format_open_side_by_side(volumes):
    names = ["nifti", "nifti-gz", "nrrd", "mha", "tiff", "dicom", "dat"]
    alone = {name: orvane.open(volumes[name], threads=1).render((15, 25)) for name in names}
    together = {}
    barrier = threading.Barrier(len(names))

    def load(name):
        barrier.wait()
        together[name] = orvane.open(volumes[name], threads=1).render((15, 25))

    threads = [threading.Thread(target=load, args=(name,)) for name in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name in names:
        numpy.testing.assert_array_equal(together[name], alone[name], err_msg=name)
