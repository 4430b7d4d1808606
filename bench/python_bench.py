"""The Python package's speed figures, each measured beside its peer in one run.

    bench/python_bench.py [--build build/release] [--size 256]

Builds nothing: it imports the package from BUILD/python and runs BUILD/cli/orvane-render
(build the release preset first: cmake --workflow is not needed, `cmake --preset release
&& cmake --build --preset release` is enough). The volumes are head-like phantoms
written to a temporary folder, and FFTW's plans are learnt in a wisdom file there, never
in the user's settings. Every figure is a median of repeated wall-clock timings; other
work on the machine shows in them.

Printed figures and their targets:
  view from Python / orvane-render's render_ms     at most 1.3
  two threads, two volumes / one after the other   at most 0.7
  scipy.ndimage.map_coordinates ray sums / view    at least 100
  a set of volumes on 1, 2, 4 ... local workers    the speed-up with the workers
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy


def phantom(n, seed=0):
    """Ellipsoids of different densities in an n-cube, int16, indexed [i, j, k]."""
    rng = numpy.random.default_rng(seed)
    axis = numpy.linspace(-1.0, 1.0, n, dtype=numpy.float32)
    x, y, z = numpy.meshgrid(axis, axis, axis, indexing="ij", copy=False)
    volume = numpy.zeros((n, n, n), dtype=numpy.float32)
    volume += 1000 * ((x / 0.69) ** 2 + (y / 0.92) ** 2 + (z / 0.81) ** 2 <= 1)
    volume -= 800 * ((x / 0.66) ** 2 + ((y + 0.018) / 0.87) ** 2 + (z / 0.78) ** 2 <= 1)
    for _ in range(6):
        c = rng.uniform(-0.4, 0.4, 3)
        r = rng.uniform(0.05, 0.25, 3)
        volume += rng.uniform(50, 200) * (((x - c[0]) / r[0]) ** 2 + ((y - c[1]) / r[1]) ** 2
                                          + ((z - c[2]) / r[2]) ** 2 <= 1)
    return volume.astype(numpy.int16)


def write_dat(path, data):
    with open(path, "wb") as out:
        out.write(numpy.array(data.shape, dtype="<i2").tobytes())
        out.write(data.astype("<i2").tobytes(order="F"))


def median_ms(work, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def figure(name, value, unit="ms"):
    print(f"  {name:<58} {value:10.3f} {unit}")


def ratio(name, value, target):
    print(f"  {name:<58} {value:10.3f}   ({target})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release" if os.path.isdir("build/release")
                        else "build/dev", help="the build tree (default: build/release)")
    parser.add_argument("--size", type=int, default=256, help="the phantom's edge (default 256)")
    parser.add_argument("--workers", default="1,2,4", help="local cluster sizes (default 1,2,4)")
    parser.add_argument("--set-size", type=int, default=8, help="volumes in the cluster's set")
    arguments = parser.parse_args()

    scratch = tempfile.TemporaryDirectory(prefix="orvane-python-bench-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(scratch.name, "settings")
    package = os.path.abspath(os.path.join(arguments.build, "python"))
    sys.path.insert(0, package)
    # The cluster's worker processes import the package too.
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [package, os.environ.get("PYTHONPATH")]))
    import orvane
    import orvane.distributed

    tool = os.path.join(arguments.build, "cli", "orvane-render")


    n = arguments.size
    volume_path = os.path.join(scratch.name, f"phantom-{n}.dat")
    data = phantom(n)
    write_dat(volume_path, data)
    angles = numpy.array([[7.0 * k + 3.0, 20.0 * ((k % 5) - 2) + 1.0] for k in range(24)],
                         dtype=numpy.float32)
    views_file = os.path.join(scratch.name, "angles.txt")
    with open(views_file, "w") as out:
        out.writelines(f"{a:g},{b:g}\n" for a, b in angles)

    print(f"Python package against orvane-render, phantom {n}^3, {os.cpu_count()} cores")

    # 1. One view from Python against the render time orvane-render reports for the same
    # views: the run prints render_ms for every frame in its --json lines.
    subprocess.run([tool, volume_path, "-o", os.path.join(scratch.name, "learn.f32"), "--quiet"],
                   check=True)  # learns the plans both use
    run = subprocess.run([tool, volume_path, "--views", views_file, "--angles", "-o",
                          os.path.join(scratch.name, "frame.f32"), "--quiet", "--json"],
                         check=True, capture_output=True, text=True)
    tool_ms = statistics.median(json.loads(line)["render_ms"] for line in run.stdout.splitlines())
    volume = orvane.open(volume_path)
    rows = iter(numpy.tile(angles, (20, 1)))
    volume.render_angles(angles[:2])  # warm
    python_ms = statistics.median(
        median_ms(lambda: volume.render_angles(next(rows)[None, :]), 1) for _ in range(len(angles) * 4))
    single_ms = median_ms(lambda: volume.render((30, 20)), 40)
    figure("orvane-render render_ms per view (median)", tool_ms)
    figure("Python render_angles, one view per call (median)", python_ms)
    figure("Python render(drag) (median)", single_ms)
    ratio("view from Python / orvane-render", python_ms / tool_ms, "target <= 1.3")

    # 2. Two volumes, one worker thread each: two Python threads against one after the other.
    pair = [orvane.from_array(data, numpy.eye(4), threads=1),
            orvane.from_array(data[::-1].copy(), numpy.eye(4), threads=1)]
    batch = numpy.tile(angles, (2, 1))


    def serial():
        for v in pair:
            v.render_angles(batch)


    def parallel():
        threads = [threading.Thread(target=v.render_angles, args=(batch,)) for v in pair]
        for t in threads:
            t.start()
        for t in threads:
            t.join()


    serial_ms = median_ms(serial, 5)
    parallel_ms = median_ms(parallel, 5)
    figure(f"two volumes x {len(batch)} views, one after the other", serial_ms)
    figure(f"two volumes x {len(batch)} views, two threads", parallel_ms)
    ratio("two threads / one after the other", parallel_ms / serial_ms, "target <= 0.7")

    # 3. What a numpy user writes instead: trilinear ray sums through the volume with
    # scipy.ndimage.map_coordinates, one sample per voxel step along each ray of an
    # oblique view, rows in blocks so that the coordinates fit in memory.
    from scipy import ndimage

    cube = data.astype(numpy.float32)


    def ray_sums(yaw_degrees, pitch_degrees):
        yaw, pitch = numpy.radians(yaw_degrees), numpy.radians(pitch_degrees)
        right = numpy.array([numpy.cos(yaw), 0.0, -numpy.sin(yaw)])
        up = numpy.array([numpy.sin(yaw) * numpy.sin(pitch), numpy.cos(pitch),
                          numpy.cos(yaw) * numpy.sin(pitch)])
        along = numpy.cross(right, up)
        centre = (n - 1) / 2.0
        t = numpy.arange(n, dtype=numpy.float32) - centre
        image = numpy.empty((n, n), dtype=numpy.float32)
        block = 16
        for row in range(0, n, block):
            v = t[row:row + block]
            grid = (centre + right[:, None, None, None] * t[None, None, :, None]
                    + up[:, None, None, None] * v[None, :, None, None]
                    + along[:, None, None, None] * t[None, None, None, :])
            samples = ndimage.map_coordinates(cube, grid.reshape(3, -1), order=1, mode="constant")
            image[row:row + block] = samples.reshape(len(v), n, n).sum(axis=2)
        return image


    scipy_ms = median_ms(lambda: ray_sums(30.0, 20.0), 3)
    figure("scipy map_coordinates ray sums, one oblique view", scipy_ms)
    ratio("scipy ray sums / view from Python", scipy_ms / single_ms, "target >= 100")

    # 4. A set of volumes on a local cluster of worker processes, one thread each.
    import distributed

    set_paths = []
    small = max(64, n // 2)
    for k in range(arguments.set_size):
        path = os.path.join(scratch.name, f"set-{k}.dat")
        write_dat(path, phantom(small, seed=k + 1))
        set_paths.append(path)
    set_angles = numpy.tile(angles, (2, 1))
    print(f"A set of {len(set_paths)} volumes of {small}^3, {len(set_angles)} views each, "
          "on a local cluster")
    first = None
    for workers in [int(w) for w in arguments.workers.split(",")]:
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None,
                                      silence_logs=50) as cluster, distributed.Client(cluster) as client:
            orvane.distributed.render_files(client, set_paths[:workers], set_angles, threads=1)
            wall = median_ms(lambda: orvane.distributed.render_files(
                client, set_paths, set_angles, threads=1), 3)
        first = first or wall
        figure(f"{workers} worker(s)", wall)
        ratio(f"speed-up with {workers} worker(s)", first / wall, f"{workers} would be linear")


if __name__ == "__main__":
    main()
