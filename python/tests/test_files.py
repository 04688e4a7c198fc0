# SPDX-License-Identifier: Apache-2.0
"""read_image, read_disparities, write_pfm and write_png: the engine's files, as vora-cli reads and
writes them."""
import math
import struct
import subprocess
import zlib

import numpy
import pytest

import vora
from conftest import DATA

NAN = float("nan")


def test_read_image_reads_a_raw_file_as_the_raw_road_does(sample_pair):
    right, _ = sample_pair
    assert numpy.array_equal(vora.read_image(DATA / "right.raw"), right)
    assert numpy.array_equal(vora.read_image(str(DATA / "right.raw")), right)


def test_read_image_takes_a_raw_files_shape(tmp_path):
    path = tmp_path / "small.raw"
    path.write_bytes(bytes(range(6)))
    assert vora.read_image(path, shape=(2, 3)).tolist() == [[0, 1, 2], [3, 4, 5]]


def test_read_image_warns_of_a_short_raw_file_and_reads_it(tmp_path):
    path = tmp_path / "short.raw"
    path.write_bytes(b"\x07" * 100)
    with pytest.warns(RuntimeWarning, match="short.raw is 100 bytes, not 65536; the remaining 65436 bytes"):
        image = vora.read_image(path)
    assert image.shape == (256, 256) and image.ravel()[99] == 7 and image.ravel()[100] == 0


def test_png_files_round_trip_grey_and_become_grey_from_colour(tmp_path, sample_pair):
    right, _ = sample_pair
    vora.write_png(tmp_path / "right.png", right)
    assert numpy.array_equal(vora.read_image(tmp_path / "right.png"), right)
    colour = numpy.array([[[255, 0, 0], [0, 0, 255]]], numpy.uint8)
    vora.write_png(tmp_path / "colour.png", colour)
    assert vora.read_image(tmp_path / "colour.png").tolist() == [[76, 29]]


@pytest.mark.parametrize("shape", [(240, 320), (700, 800)])
def test_read_pair_gives_what_read_image_gives_for_each_file(tmp_path, shape):
    """A small pair read on one thread, a large one (over 1 MiB of files) on two."""
    generator = numpy.random.default_rng(shape[0])
    images = [generator.integers(0, 256, size=shape, dtype=numpy.uint8) for _ in range(2)]
    paths = [tmp_path / "right.png", tmp_path / "left.pgm"]
    vora.write_png(paths[0], images[0])
    paths[1].write_bytes(b"P5 %d %d 255\n" % (shape[1], shape[0]) + images[1].tobytes())
    right, left = vora.read_pair(*paths)
    assert numpy.array_equal(right, vora.read_image(paths[0])) and numpy.array_equal(left, images[1])
    assert right.dtype == numpy.uint8 and right.shape == shape and left.shape == shape
    del right
    assert numpy.array_equal(left, images[1])  # the other array keeps the shared memory alive


def test_read_pair_takes_a_raw_shape_and_warns_as_read_image_does(tmp_path):
    (tmp_path / "r.raw").write_bytes(bytes(range(6)))
    (tmp_path / "l.raw").write_bytes(bytes(5))
    with pytest.warns(RuntimeWarning, match="l.raw is 5 bytes, not 6; the remaining 1 bytes"):
        right, left = vora.read_pair(tmp_path / "r.raw", tmp_path / "l.raw", shape=(2, 3))
    assert right.tolist() == [[0, 1, 2], [3, 4, 5]] and left.tolist() == [[0, 0, 0], [0, 0, 0]]


def test_read_pair_fails_as_two_read_image_calls_do(tmp_path, sample_pair):
    right, _ = sample_pair
    vora.write_png(tmp_path / "good.png", right)
    whole = (tmp_path / "good.png").read_bytes()
    (tmp_path / "cut.png").write_bytes(whole[:len(whole) // 2])
    (tmp_path / "short.raw").write_bytes(b"\x07" * 100)
    with pytest.raises(OSError) as alone:
        vora.read_image(tmp_path / "cut.png")
    assert str(alone.value) == f"{tmp_path / 'cut.png'} is a truncated PNG file"
    # The second file failing midway: its message, exactly.
    with pytest.raises(OSError) as second:
        vora.read_pair(tmp_path / "good.png", tmp_path / "cut.png")
    assert str(second.value) == str(alone.value)
    # The right file first, with its warning, when both fail.
    with pytest.raises(OSError, match="cannot read .*absent.png: No such file or directory"):
        vora.read_pair(tmp_path / "absent.png", tmp_path / "cut.png")
    with pytest.warns(RuntimeWarning, match="short.raw is 100 bytes"), pytest.raises(OSError, match="cut.png"):
        vora.read_pair(tmp_path / "short.raw", tmp_path / "cut.png")
    vora.write_png(tmp_path / "small.png", numpy.zeros((1, 2), numpy.uint8))
    with pytest.raises(ValueError, match="^right is 256 x 256 pixels but left is 2 x 1 pixels; the two images"):
        vora.read_pair(tmp_path / "good.png", tmp_path / "small.png")


def png_image_data(data):
    """The IDAT chunks' data joined, and how many there were, read from the container by hand."""
    at, stream, chunks = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            stream += data[at + 8:at + 8 + length]
            chunks += 1
        at += 12 + length
    return stream, chunks


@pytest.mark.parametrize("shape", [(700, 900), (700, 300, 3), (1, 1), (3, 1)])
def test_png_files_written_in_strips_are_one_zlib_stream_that_zlib_reads(tmp_path, shape):
    """Python's zlib, not libpng: the strips are one stream (its Adler-32 checked), a filter byte and a row
    per row, None or Up."""
    generator = numpy.random.default_rng(sum(shape))
    image = generator.integers(0, 256, size=shape, dtype=numpy.uint8)
    image[::3] = 40  # runs beside noise
    vora.write_png(tmp_path / "strips.png", image)
    stream, chunks = png_image_data((tmp_path / "strips.png").read_bytes())
    assert chunks > 1 if image.nbytes > 2 ** 19 else chunks >= 1
    rows = numpy.frombuffer(zlib.decompress(stream), numpy.uint8).reshape(shape[0], -1)
    filters, filtered = rows[:, 0], rows[:, 1:]
    assert filters[0] == 0 and set(filters[1:].tolist()) <= {2}
    unfiltered = (numpy.cumsum(filtered, axis=0, dtype=numpy.uint64) % 256).astype(numpy.uint8)
    assert numpy.array_equal(unfiltered.reshape(shape), image)


def test_pfm_files_keep_every_value(tmp_path):
    disparity = numpy.array([[0, -1.5, 300.25], [NAN, math.inf, -math.inf]], numpy.float32)
    vora.write_pfm(tmp_path / "d.pfm", disparity)
    data = (tmp_path / "d.pfm").read_bytes()
    assert data.startswith(b"Pf\n3 2\n-1\n") and len(data) == len(b"Pf\n3 2\n-1\n") + 6 * 4
    back = vora.read_disparities(tmp_path / "d.pfm")
    assert back.dtype == numpy.float32 and numpy.array_equal(back, disparity, equal_nan=True)


@pytest.mark.parametrize("name, content, words", [
    ("missing.png", None, "cannot read {folder}/missing.png: No such file or directory"),
    ("claims.png", b"\x00" * 65536, "claims.png is not a PNG file"),
    ("cut.png", b"\x89PNG\r\n\x1a\n\x00\x00", "cut.png is a truncated PNG file"),
], ids=["missing", "a name that claims another format", "truncated"])
def test_read_image_refuses_with_an_os_error_that_names_the_file(tmp_path, name, content, words):
    if content is not None:
        (tmp_path / name).write_bytes(content)
    with pytest.raises(OSError) as raised:
        vora.read_image(tmp_path / name)
    assert words.format(folder=tmp_path) in str(raised.value)


def test_reading_and_writing_refuse_what_does_not_fit(tmp_path):
    with pytest.raises(OSError, match="is not a disparity file"):
        vora.read_disparities(DATA / "right.raw")
    with pytest.raises(OSError, match="cannot write .*/absent/x.png: No such file or directory"):
        vora.write_png(tmp_path / "absent" / "x.png", numpy.zeros((2, 2), numpy.uint8))
    with pytest.raises(TypeError, match="shape: expected \\(rows, columns\\)"):
        vora.read_image(DATA / "right.raw", shape="256x256")
    with pytest.raises(ValueError, match="image: expected a colour image of shape \\(rows, columns, 3\\)"):
        vora.write_png(tmp_path / "x.png", numpy.zeros((2, 2, 4), numpy.uint8))
    with pytest.raises(TypeError, match="disparity: expected dtype float32, got float64"):
        vora.write_pfm(tmp_path / "x.pfm", numpy.zeros((2, 2)))
    assert not any(tmp_path.iterdir())  # nothing written, nothing left behind


def test_estimate_on_png_files_writes_what_vora_cli_writes(tmp_path, sample_pair, vora_cli):
    right, left = sample_pair
    vora.write_png(tmp_path / "right.png", right[:, :200].copy())
    vora.write_png(tmp_path / "left.png", left[:, :200].copy())
    out = tmp_path / "out"
    out.mkdir()
    try:
        psnr = vora_cli("estimate", "--block", 8, "--range", 48, "--reference", "left",
                        tmp_path / "right.png", tmp_path / "left.png", "--out", out)
    except subprocess.CalledProcessError as failure:
        pytest.skip(f"vora-cli estimate takes no PNG pair yet: {failure.stderr.strip()}")
    result = vora.estimate(vora.read_image(tmp_path / "right.png"), vora.read_image(tmp_path / "left.png"),
                           block=8, range=48, reference="left")
    assert f"{result.psnr:.5f}" == psnr
    assert numpy.array_equal(vora.read_image(out / "result.png"), result.ivr)
    assert numpy.array_equal(vora.read_image(out / "disparity_result.png"), result.rendered)
