# SPDX-License-Identifier: Apache-2.0
"""psnr, evaluate and colour_map: the values vora-cli gives, and the measures under their names."""
import json
import math

import numpy
import pytest

import vora
from conftest import DATA, python_steps_during

NAN = float("nan")


def test_psnr_is_what_vora_cli_prints(sample_pair, vora_cli):
    right, left = sample_pair
    assert f"{vora.psnr(right, left):.5f}" == vora_cli("psnr", DATA / "right.raw", DATA / "left.raw")
    assert vora.psnr(right, right) == math.inf


def test_psnr_measures_the_top_left_255_by_255_pixels():
    reference = numpy.zeros((256, 256), numpy.uint8)
    measured = reference.copy()
    measured[255, :] = 255
    measured[:, 255] = 255
    assert vora.psnr(reference, measured) == math.inf
    measured[0, 0] = 255  # one pixel off by 255: mse 1
    assert f"{vora.psnr(reference, measured):.5f}" == "48.13080"


def test_psnr_takes_any_size():
    reference = numpy.zeros((2, 3), numpy.uint8)
    measured = reference.copy()
    measured[1, :] = 200  # the last row is not measured
    assert vora.psnr(reference, measured) == math.inf
    measured[0, 0] = 2  # 4 / (1 x 2): mse 2
    assert f"{vora.psnr(reference, measured):.5f}" == "45.12050"
    row = numpy.zeros((1, 5), numpy.uint8)
    assert vora.psnr(row, row) is None


def test_evaluate_names_each_measure():
    # Known truths everywhere but one pixel; errors 0, 0.75, 1.5, 3.5, 10 and 0, one pixel without an
    # estimate; the mask marks the pixel of error 10 occluded. Every value is exact in float32.
    estimate = numpy.array([[1, 2.75, 3.5, 7.5], [20, NAN, 5, 0]], numpy.float32)
    truth = numpy.array([[1, 2, 2, 4], [10, 6, NAN, 0]], numpy.float32)
    mask = numpy.array([[255, 255, 255, 255], [128, 255, 0, 255]], numpy.uint8)
    measures = vora.evaluate(estimate, truth, mask=mask)
    every = measures["all"]
    assert every["n"] == 7
    assert every["bad0.5"] == pytest.approx(100 * 4 / 7)
    assert every["bad1"] == pytest.approx(100 * 3 / 7)
    assert every["bad2"] == pytest.approx(100 * 2 / 7)
    assert every["bad4"] == pytest.approx(100 * 1 / 7)
    assert every["invalid"] == pytest.approx(100 * 1 / 7)
    assert every["avgerr"] == pytest.approx(15.75 / 6)
    assert every["rms"] == pytest.approx(math.sqrt((0.75**2 + 1.5**2 + 3.5**2 + 10**2) / 6))
    assert (every["A50"], every["A90"], every["A95"], every["A99"]) == (0.75, 10, 10, 10)
    assert every["D1"] == pytest.approx(100 * 3 / 7)  # 3.5, 10 and the pixel without an estimate
    nonocc = measures["nonocc"]
    assert (nonocc["n"], nonocc["bad4"], nonocc["A99"]) == (6, 0, 3.5)
    assert nonocc["invalid"] == pytest.approx(100 / 6)
    assert "nonocc" not in vora.evaluate(estimate, truth)


def test_evaluate_fills_the_holes_from_the_background_for_the_dense_figures():
    # Filled, the second row [20, NaN, 5, 0] reads [20, 5, 5, 0]: the pixel without an estimate has
    # error 1 (truth 6); the other errors stay 0, 0.75, 1.5, 3.5 and 10.
    estimate = numpy.array([[1, 2.75, 3.5, 7.5], [20, NAN, 5, 0]], numpy.float32)
    truth = numpy.array([[1, 2, 2, 4], [10, 6, NAN, 0]], numpy.float32)
    mask = numpy.array([[255, 255, 255, 255], [128, 255, 0, 255]], numpy.uint8)
    dense = vora.evaluate(estimate, truth, mask=mask)["dense"]
    assert dense["density"] == pytest.approx(100 * 6 / 7)
    assert (dense["all"]["n"], dense["all"]["invalid"]) == (7, 0)
    assert dense["all"]["avgerr"] == pytest.approx(16.75 / 7)
    assert dense["nonocc"]["bad0.5"] == pytest.approx(100 * 4 / 6)
    assert "nonocc" not in vora.evaluate(estimate, truth)["dense"]


def test_evaluate_gives_what_vora_cli_eval_prints(sample_pair, vora_cli, tmp_path):
    if "eval" not in vora_cli("--help"):
        pytest.skip("vora-cli has no eval command yet")
    result = vora.estimate(*sample_pair, block=8)
    truth = result.disparity_map + numpy.random.default_rng(3).normal(0, 1.5, (256, 256)).astype(numpy.float32)
    truth[:8, :8] = NAN
    mask = numpy.full((256, 256), 255, numpy.uint8)
    mask[100:150, 60:90] = 128
    mask[:8, :8] = 0
    vora.write_pfm(tmp_path / "estimate.pfm", result.disparity_map)
    vora.write_pfm(tmp_path / "truth.pfm", truth)
    vora.write_png(tmp_path / "mask.png", mask)
    printed = json.loads(vora_cli("eval", "--gt", tmp_path / "truth.pfm", "--mask", tmp_path / "mask.png",
                                  tmp_path / "estimate.pfm", "--json"))
    assert vora.evaluate(result, truth, mask=mask) == printed["measures"]


def test_evaluate_takes_an_estimate_for_its_map(sample_pair):
    result = vora.estimate(*sample_pair, block=16)
    truth = result.disparity_map.copy()
    truth[0, :4] += 2  # four pixels off by 2
    measures = vora.evaluate(result, truth)["all"]
    assert measures == vora.evaluate(result.disparity_map, truth)["all"]
    assert measures["bad1"] == pytest.approx(100 * 4 / 65536)


def test_evaluate_gives_none_where_nothing_is_measured():
    measures = vora.evaluate(numpy.zeros((2, 2), numpy.float32), numpy.full((2, 2), NAN, numpy.float32))
    assert measures["all"]["n"] == 0
    assert all(value is None for key, value in measures["all"].items() if key != "n")


def test_evaluate_takes_an_8_bit_ground_truth_with_its_scale():
    estimate = numpy.array([[1, 2]], numpy.float32)
    truth = numpy.array([[4, 0]], numpy.uint8)  # disparity 1, unknown
    measures = vora.evaluate(estimate, truth, gt_scale=4)["all"]
    assert measures["n"] == 1 and measures["avgerr"] == 0


def test_evaluate_enlarges_the_estimate_to_the_ground_truth():
    estimate = numpy.array([[1]], numpy.float32)
    truth = numpy.full((2, 2), 2, numpy.float32)  # twice the size: the estimate counts twice over
    assert vora.evaluate(estimate, truth)["all"]["avgerr"] == 0


def test_colour_map_colours_every_pixel():
    disparity = numpy.array([[0, 1, NAN]], numpy.float32)
    kitti = vora.colour_map(disparity, "kitti", 0, 1)
    assert kitti.shape == (1, 3, 3) and kitti.dtype == numpy.uint8 and kitti.flags.c_contiguous
    # kitti starts at black and turbo near it: a pixel without a value is brown; jet has no dark colours.
    assert kitti.tolist() == [[[0, 0, 0], [255, 255, 255], [128, 96, 0]]]
    assert vora.colour_map(disparity, "turbo", 0, 1).tolist() == [[[35, 23, 27], [144, 13, 0], [128, 96, 0]]]
    assert vora.colour_map(disparity, "jet", 0, 1)[0, 2].tolist() == [0, 0, 0]
    # The default ends are the search range's, -(range - 1) to range.
    assert numpy.array_equal(vora.colour_map(disparity, "jet", range=8), vora.colour_map(disparity, "jet", -7, 8))


def test_colour_map_releases_the_interpreter_lock():
    disparity = numpy.zeros((4096, 4096), numpy.float32)
    assert python_steps_during(lambda: vora.colour_map(disparity, "turbo")) > 100
