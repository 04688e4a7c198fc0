# SPDX-License-Identifier: Apache-2.0
"""synthesize and ssim: the views vora-cli synthesize writes, and the measures it prints."""
import json
import math

import numpy
import pytest

import vora
from conftest import DATA


def scene(t):
    return vora.read_image(DATA / f"scene_t{t:.2f}.png", colour=True)


def test_synthesize_is_what_vora_cli_writes(vora_cli, tmp_path):
    right, left = scene(0), scene(1)
    d_right = vora.read_disparities(DATA / "scene_disparity_t0.00.pfm")
    d_left = vora.read_disparities(DATA / "scene_disparity_t1.00.pfm")
    view, holes = vora.synthesize(right, left, d_right, d_left, t=0.5)
    assert view.shape == (240, 320, 3) and view.dtype == numpy.uint8
    assert holes.shape == (240, 320) and not holes.any()
    printed = json.loads(vora_cli("synthesize", DATA / "scene_t0.00.png", DATA / "scene_t1.00.png", "--position",
                                  "0.5", "--disparity-right", DATA / "scene_disparity_t0.00.pfm", "--disparity-left",
                                  DATA / "scene_disparity_t1.00.pfm", "--original", DATA / "scene_t0.50.png",
                                  "--out", tmp_path, "--json"))
    assert numpy.array_equal(view, vora.read_image(tmp_path / "view_t0.50.png", colour=True))
    truth = scene(0.5)
    assert vora.ssim(truth, view) == pytest.approx(printed["views"][0]["ssim"], abs=1e-12)


def test_one_view_alone_and_holes_left_unfilled():
    right = numpy.arange(40, dtype=numpy.uint8).reshape(2, 20)
    d_right = numpy.full((2, 20), 4.0, numpy.float32)
    view, holes = vora.synthesize(right, right, d_right, None, t=0.5, fill=False, hole_value=9)
    # Every pixel moves 2 columns to the right: the first two columns are holes.
    assert numpy.array_equal(view[:, 2:], right[:, :-2])
    assert (view[:, :2] == 9).all()
    assert numpy.array_equal(holes[:, :2], numpy.full((2, 2), 255, numpy.uint8))
    assert not holes[:, 2:].any()


@pytest.mark.parametrize("call, error, message", [
    (lambda g, d: vora.synthesize(g, g, d, d, t=1.5), ValueError, "position 1.5 is outside 0 to 1"),
    (lambda g, d: vora.synthesize(g, g, None, None), ValueError, "no disparities"),
    (lambda g, d: vora.synthesize(g, g, d, d, hole_value=30), ValueError,
     "hole_value 30 is the grey level of unfilled holes: give fill=False with it"),
    (lambda g, d: vora.synthesize(g, g, d[:, :5].copy(), None), ValueError, "the right disparities are 5 x 4 pixels"),
    (lambda g, d: vora.synthesize(g, numpy.zeros((4, 6, 3), numpy.uint8), d, d), ValueError, "one is a colour image"),
    (lambda g, d: vora.synthesize(g, g, d.astype(numpy.float64), d), TypeError, "disparity_right"),
    (lambda g, d: vora.ssim(g, numpy.zeros((5, 6), numpy.uint8)), ValueError, "the same size"),
])
def test_bad_input_says_what_is_wrong(call, error, message):
    grey = numpy.zeros((4, 6), numpy.uint8)
    disparity = numpy.zeros((4, 6), numpy.float32)
    with pytest.raises(error, match=message):
        call(grey, disparity)


def test_ssim_is_one_for_identical_images_and_none_below_the_window():
    image = numpy.random.default_rng(5).integers(0, 256, (30, 40, 3), dtype=numpy.uint8)
    assert vora.ssim(image, image) == 1.0
    assert vora.ssim(image[..., 0].copy(), image[..., 0].copy()) == 1.0
    assert vora.ssim(image[:10, :, 0].copy(), image[:10, :, 0].copy()) is None
    assert vora.ssim(image, 255 - image) < 0.1
    assert not math.isnan(vora.ssim(image, image // 2))
