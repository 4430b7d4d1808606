"""from_array with nibabel's data and affine renders as opening the file does, for
any real element type and any memory layout, and without copying the array."""

import nibabel
import numpy
import pytest

import orvane
from conftest import EXTENT, oblique_affine, phantom, write_nifti

VIEWS = numpy.array([[0, 0], [35, -20], [-120, 60]], dtype=numpy.float32)


@pytest.mark.parametrize("fmt", ["nifti", "nifti-gz"])
@pytest.mark.parametrize("options", [{}, {"quality": True, "wide": True}])
def test_nibabel_data_and_affine_equal_the_file(volumes, fmt, options):
    image = nibabel.load(volumes[fmt])
    from_file = orvane.open(volumes[fmt], **options)
    from_array = orvane.from_array(image.get_fdata(), image.affine, **options)
    assert from_array.extents == from_file.extents
    assert from_array.spacing == pytest.approx(from_file.spacing)
    assert (from_array.edge, from_array.pixel_size) == (from_file.edge, from_file.pixel_size)
    numpy.testing.assert_array_equal(from_array.render_angles(VIEWS),
                                     from_file.render_angles(VIEWS))


def test_spacing_equals_a_file_without_orientation(volumes):
    # The NRRD of the table has spacings and no directions.
    from_file = orvane.open(volumes["nrrd"])
    from_array = orvane.from_array(phantom(), spacing=(1.0, 1.5, 2.5))
    numpy.testing.assert_array_equal(from_array.render_angles(VIEWS),
                                     from_file.render_angles(VIEWS))


@pytest.mark.parametrize("dtype", [numpy.int8, numpy.uint8, numpy.int16, numpy.uint16,
                                   numpy.int32, numpy.uint32, numpy.int64, numpy.uint64,
                                   numpy.float32, numpy.float64, numpy.bool_])
def test_every_real_type_gives_the_float32_volume(dtype):
    values = (phantom() // 8).clip(0, 100)
    if dtype == numpy.bool_:
        values = values > 40
    reference = orvane.from_array(values.astype(numpy.float32), numpy.eye(4))
    volume = orvane.from_array(values.astype(dtype), numpy.eye(4))
    numpy.testing.assert_array_equal(volume.render((20, 10)), reference.render((20, 10)))


@pytest.mark.parametrize("layout", ["fortran", "reversed", "strided", "transposed-view"])
def test_memory_layout_does_not_matter(layout):
    data = phantom()
    reference = orvane.from_array(data, oblique_affine()).render((25, -5))
    if layout == "fortran":
        given = numpy.asfortranarray(data)
    elif layout == "reversed":
        # The same [i, j, k] values reached through negative strides.
        given = numpy.ascontiguousarray(data[::-1, ::-1, ::-1])[::-1, ::-1, ::-1]
    elif layout == "strided":
        wide = numpy.zeros((EXTENT[0] * 2, EXTENT[1], EXTENT[2] * 3), dtype=data.dtype)
        wide[::2, :, ::3] = data
        given = wide[::2, :, ::3]
    else:
        given = numpy.ascontiguousarray(data.transpose(2, 1, 0)).transpose(2, 1, 0)
    assert not given.flags.c_contiguous or layout == "transposed-view"
    numpy.testing.assert_array_equal(orvane.from_array(given, oblique_affine()).render((25, -5)),
                                     reference)


def test_a_nifti_written_from_the_array_renders_alike(tmp_path):
    # The other way round: the array first, then the file nibabel writes of it. The
    # header keeps the affine in float32, so the array is given that affine too.
    data = phantom(seed=3).astype(numpy.float32)
    affine = oblique_affine().astype(numpy.float32).astype(numpy.float64)
    path = str(tmp_path / "volume.nii")
    write_nifti(path, data, affine)
    numpy.testing.assert_array_equal(orvane.from_array(data, affine).render((10, 80)),
                                     orvane.open(path).render((10, 80)))


def test_the_volume_is_its_cube_not_the_array():
    # The array is read once into the cube: it is left as it was, and changing it
    # afterwards changes nothing of the views.
    data = phantom().astype(numpy.float32)
    kept = data.copy()
    volume = orvane.from_array(data, numpy.eye(4))
    before = volume.render((15, 15))
    numpy.testing.assert_array_equal(data, kept)
    data[:] = 0
    numpy.testing.assert_array_equal(volume.render((15, 15)), before)
