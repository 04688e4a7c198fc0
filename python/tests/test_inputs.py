# SPDX-License-Identifier: Apache-2.0
"""What the module takes and what it refuses: arrays are used as they are or refused with a message
that names the argument and the problem, never converted."""
import pydoc

import numpy
import pytest

import vora

GREY = numpy.zeros((256, 256), numpy.uint8)
DISPARITY = numpy.zeros((4, 6), numpy.float32)

# (name, call, exception, words the message must hold)
REFUSALS = [
    ("a list", lambda: vora.psnr([[1, 2]], GREY), TypeError, "reference: expected a numpy array of uint8, got list"),
    ("float64 grey", lambda: vora.psnr(GREY, GREY.astype(numpy.float64)), TypeError,
     "measured: expected dtype uint8, got float64"),
    ("int8 grey", lambda: vora.psnr(GREY.astype(numpy.int8), GREY), TypeError, "expected dtype uint8, got int8"),
    ("bool grey", lambda: vora.psnr(GREY.astype(bool), GREY), TypeError, "expected dtype uint8, got bool"),
    ("3-D grey", lambda: vora.psnr(numpy.zeros((256, 256, 3), numpy.uint8), GREY), ValueError,
     "reference: expected a 2-D array (rows, columns), got shape (256, 256, 3)"),
    ("1-D grey", lambda: vora.psnr(numpy.zeros(65536, numpy.uint8), GREY), ValueError, "got shape (65536,)"),
    ("every other column", lambda: vora.psnr(numpy.zeros((256, 512), numpy.uint8)[:, ::2], GREY), ValueError,
     "reference: expected a C-contiguous array, got strides (512, 2)"),
    ("transposed", lambda: vora.psnr(GREY, GREY.T), ValueError, "measured: expected a C-contiguous array"),
    ("no rows", lambda: vora.psnr(numpy.zeros((0, 256), numpy.uint8), GREY), ValueError,
     "256 x 0 pixels is not an image size"),
    ("psnr of two sizes", lambda: vora.psnr(numpy.zeros((200, 300), numpy.uint8), GREY), ValueError,
     "reference is 300 x 200 pixels but measured is 256 x 256 pixels; the two images must be the same size"),
    ("float64 disparity", lambda: vora.colour_map(DISPARITY.astype(numpy.float64)), TypeError,
     "disparity: expected dtype float32, got float64"),
    ("big-endian float32", lambda: vora.colour_map(DISPARITY.astype(">f4")), TypeError,
     "disparity: expected dtype float32, got >f4"),
    ("too large", lambda: vora.colour_map(numpy.zeros((1, 70000), numpy.float32)), ValueError,
     "70000 x 1 pixels is larger than the limit of 65535 pixels a side"),
    ("unknown colour map", lambda: vora.colour_map(DISPARITY, "rainbow"), ValueError,
     "'rainbow' is no colour map; the maps are kitti, turbo, jet and grey"),
    ("empty colour range", lambda: vora.colour_map(DISPARITY, "jet", 5, 5), ValueError, ""),
    ("8-bit ground truth without a scale", lambda: vora.evaluate(DISPARITY, numpy.zeros((4, 6), numpy.uint8)),
     ValueError, "gt: an 8-bit ground truth holds disparity x scale with 0 for unknown: give gt_scale"),
    ("a scale for a float ground truth", lambda: vora.evaluate(DISPARITY, DISPARITY, gt_scale=4), ValueError,
     "gt_scale is for an 8-bit ground truth"),
    ("a ground truth of another size", lambda: vora.evaluate(DISPARITY, numpy.zeros((5, 6), numpy.float32)),
     ValueError, "the ground truth is 6 x 5 pixels but the estimate is 6 x 4 pixels"),
    ("a mask of float32", lambda: vora.evaluate(DISPARITY, DISPARITY, mask=DISPARITY), TypeError,
     "mask: expected dtype uint8, got float32"),
]


@pytest.mark.parametrize("call, exception, words", [row[1:] for row in REFUSALS], ids=[row[0] for row in REFUSALS])
def test_refuses(call, exception, words):
    with pytest.raises(exception) as raised:
        call()
    assert words in str(raised.value)


def test_reads_views_that_are_contiguous():
    # A block of whole rows of a larger array is C-contiguous: taken in place like any other array.
    tall = numpy.zeros((512, 256), numpy.uint8)
    tall[256:] = 7
    assert vora.psnr(tall[:256], tall[256:]) == pytest.approx(31.22884, abs=1e-5)  # mse 49
    assert vora.psnr(tall[256:], tall[256:]) == float("inf")


def test_help_shows_each_function_with_its_signature():
    expected = {"psnr": "psnr(reference, measured)",
                "evaluate": "evaluate(estimate, gt, mask=None, gt_scale=None)",
                "colour_map": "colour_map(disparity, name='kitti', lo=None, hi=None, range=32)"}
    for name, signature in expected.items():
        assert pydoc.plain(pydoc.render_doc(getattr(vora, name))).splitlines()[2].startswith(signature)
    assert "TypeError" in vora.__doc__ and "ValueError" in vora.__doc__
