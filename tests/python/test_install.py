"""cmake --install puts a package that imports and renders without the build tree."""

import os
import subprocess
import sys

import pytest


def test_the_installed_package_imports_and_renders(tmp_path):
    build = os.environ.get("ORVANE_BUILD_DIR")
    if not build:
        pytest.fail("ORVANE_BUILD_DIR must name the build tree (ctest sets it)")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    packages = list(prefix.glob("lib/python3*/dist-packages/orvane"))
    assert len(packages) == 1, list(prefix.rglob("*"))
    # The installed package, and the DICOM decoder installed beside the programs.
    script = ("import os, numpy, orvane, orvane.distributed\n"
              "assert orvane.__file__.startswith(%r), orvane.__file__\n"
              "print(os.environ['ORVANE_DICOM_DECODER'])\n"
              "v = orvane.from_array(numpy.ones((6, 7, 8)))\n"
              "print(v.render().shape)\n") % str(prefix)
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "ORVANE_DICOM_DECODER")}
    environment["PYTHONPATH"] = str(packages[0].parent)
    result = subprocess.run([sys.executable, "-c", script], env=environment, cwd=tmp_path,
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    decoder, shape = result.stdout.splitlines()
    assert shape == "(8, 8)"
    assert decoder == str(prefix / "libexec" / "orvane" / "orvane-dicom-decoder")
    assert os.access(decoder, os.X_OK)
