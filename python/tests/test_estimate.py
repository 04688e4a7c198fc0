# SPDX-License-Identifier: Apache-2.0
"""vora.estimate: the same results as vora-cli estimate, bit for bit; its refusals; the interpreter lock
released; the inputs read without a copy."""
import os
import subprocess
import sys
import textwrap
import threading

import numpy
import pytest

import vora
from conftest import DATA, python_steps_during


def cli_has(vora_cli, option):
    return option in vora_cli("estimate", "--help")


def cli_estimate(vora_cli, folder, block, *options):
    """vora-cli estimate on the sample pair into `folder`: (stdout, result.raw, disparity_result.raw)."""
    psnr = vora_cli("estimate", "--block", block, DATA / "right.raw", DATA / "left.raw", "--out", folder, *options)
    return psnr, (folder / "result.raw").read_bytes(), (folder / "disparity_result.raw").read_bytes()


@pytest.mark.parametrize("block", [1, 3, 8, 16, 27, 64, 256])
def test_estimate_writes_what_vora_cli_writes(sample_pair, vora_cli, tmp_path, block):
    psnr, ivr, rendered = cli_estimate(vora_cli, tmp_path, block)
    result = vora.estimate(*sample_pair, block)
    assert f"{result.psnr:.5f}" == psnr
    assert result.ivr.tobytes() == ivr
    assert result.rendered.tobytes() == rendered


def read_pfm(path):
    """A grey PFM as a top-row-first float32 array."""
    data = path.read_bytes()
    header, size, scale, pixels = data.split(b"\n", 3)
    assert header == b"Pf"
    columns, rows = map(int, size.split())
    order = "<" if float(scale) < 0 else ">"
    return numpy.flipud(numpy.frombuffer(pixels, order + "f4").reshape(rows, columns))


@pytest.mark.parametrize("options", [[], ["--reference", "left"], ["--range", "64", "--reference", "left"]],
                         ids=["right", "left", "left-range-64"])
def test_estimate_gives_vora_clis_per_pixel_disparities(sample_pair, vora_cli, tmp_path, options):
    if not cli_has(vora_cli, "--disparity-pfm"):
        pytest.skip("vora-cli estimate has no --disparity-pfm yet")
    pfm = tmp_path / "disparity.pfm"
    psnr, ivr, rendered = cli_estimate(vora_cli, tmp_path, 8, "--disparity-pfm", pfm, *options)
    keywords = dict(zip([o.lstrip("-") for o in options[::2]], options[1::2]))
    result = vora.estimate(*sample_pair, 8, range=int(keywords.get("range", 32)),
                           reference=keywords.get("reference", "right"))
    assert f"{result.psnr:.5f}" == psnr
    assert result.ivr.tobytes() == ivr and result.rendered.tobytes() == rendered
    assert numpy.array_equal(result.disparity_map, read_pfm(pfm))


@pytest.mark.parametrize("keywords, options", [
    (dict(preset="accurate"), ["--preset", "accurate"]),
    (dict(method="sgm", cost="sobel", paths=5, uniqueness=0, median=False, fill="background", min_disparity=-4),
     ["--method", "sgm", "--cost", "sobel", "--paths", "5", "--uniqueness", "0", "--median", "off", "--fill",
      "background", "--min-disparity", "-4"]),
], ids=["accurate", "sobel-5-paths-filled"])
def test_estimate_takes_vora_clis_matcher_options_as_keywords(sample_pair, vora_cli, tmp_path, keywords, options):
    pfm = tmp_path / "disparity.pfm"
    for name, plane in zip(("right.raw", "left.raw"), sample_pair):
        plane.tofile(tmp_path / name)
    line = vora_cli("estimate", tmp_path / "right.raw", tmp_path / "left.raw", "--out", tmp_path,
                    "--disparity-pfm", pfm, *options)
    result = vora.estimate(*sample_pair, **keywords)
    assert result.disparity is None
    assert numpy.array_equal(result.disparity_map, read_pfm(pfm))
    outside = result.invalid_pixels - result.psnr_excluded_pixels
    tail = f"; {outside} more lie in the last row or column, which the PSNR never counts" if outside > 1 else \
        "; 1 more lies in the last row or column, which the PSNR never counts" if outside == 1 else ""
    assert line == f"{result.psnr:.5f} ({result.psnr_excluded_pixels} pixels without a disparity left out{tail})"
    assert result.invalid_pixels == numpy.isinf(result.disparity_map).sum()


def test_the_fast_preset_is_vora_clis_and_a_block_beside_it_wins(sample_pair, vora_cli, tmp_path):
    pfm = tmp_path / "disparity.pfm"
    for name, plane in zip(("right.raw", "left.raw"), sample_pair):
        plane.tofile(tmp_path / name)
    vora_cli("estimate", tmp_path / "right.raw", tmp_path / "left.raw", "--out", tmp_path, "--disparity-pfm", pfm,
             "--preset", "fast")
    result = vora.estimate(*sample_pair, preset="fast")
    # The block method on blocks of 8, refined per pixel, with holes where the views disagree.
    assert result.disparity.shape == (32, 32)
    assert numpy.array_equal(result.disparity_map, read_pfm(pfm))
    assert 0 < result.invalid_pixels == numpy.isinf(result.disparity_map).sum()
    assert vora.estimate(*sample_pair, 16, preset="fast").disparity.shape == (16, 16)


def test_estimate_hands_back_the_grid_and_the_map_in_the_images_orientation(sample_pair):
    result = vora.estimate(*sample_pair, block=16)
    assert result.disparity.dtype == numpy.int32 and result.disparity.shape == (16, 16)
    assert result.disparity_map.dtype == numpy.float32 and result.disparity_map.shape == (256, 256)
    assert result.rendered.dtype == numpy.uint8 and result.ivr.shape == (256, 256)
    # The sample pair: background at disparity 4, the rectangle of rows 64-191, columns 80-175 at 12.
    assert result.disparity[0, 0] == 4 and result.disparity[8, 8] == 12
    assert numpy.array_equal(result.disparity_map, numpy.kron(result.disparity, numpy.ones((16, 16))))
    # A 1-row image has no PSNR.
    row = numpy.arange(64, dtype=numpy.uint8).reshape(1, 64)
    assert vora.estimate(row, row, block=4).psnr is None


GREY = numpy.zeros((256, 256), numpy.uint8)
REFUSALS = [
    ("different sizes", dict(right=GREY, left=numpy.zeros((256, 300), numpy.uint8), block=16),
     "right is 256 x 256 pixels but left is 300 x 256 pixels; the two images must be the same size"),
    ("no such side", dict(right=GREY, left=GREY, block=16, reference="middle"),
     "reference: 'middle' is no side; give \"right\" or \"left\""),
    ("block size 21 at 256 x 256", dict(right=GREY, left=GREY, block=21), "block size 21 is not admissible"),
    ("range 0", dict(right=GREY, left=GREY, block=16, range=0), "range 0 is not admissible"),
    ("range wider than the image", dict(right=GREY[:, :100].copy(), left=GREY[:, :100].copy(), block=4, range=200),
     "range 200 is not admissible for an image 100 columns wide"),
    ("negative threads", dict(right=GREY, left=GREY, block=16, threads=-1), "threads -1 is not admissible"),
    ("an unknown method", dict(right=GREY, left=GREY, method="graph"), "method: 'graph' is no method; give 'block' or 'sgm'"),
    ("an unknown cost", dict(right=GREY, left=GREY, method="sgm", cost="ncc"),
     "cost: 'ncc' is no cost; give 'sad', 'sobel' or 'census'"),
    ("method beside a preset", dict(right=GREY, left=GREY, method="sgm", preset="fast"),
     "method: the preset sets the method; give one or the other"),
    ("a block size with sgm", dict(right=GREY, left=GREY, block=16, preset="accurate"),
     "block is for the block method"),
    ("the block refinement with sgm", dict(right=GREY, left=GREY, method="sgm", refine_blocks=True),
     "the block refinement is for the block method"),
    ("a per-pixel option with the block method", dict(right=GREY, left=GREY, block=16, cost="census"),
     "the block method does not take cost census"),
    ("min disparity above the range", dict(right=GREY, left=GREY, method="sgm", min_disparity=33),
     "minimum disparity 33 is not admissible with range 32; it goes from -31 to 32"),
    ("P2 below P1", dict(right=GREY, left=GREY, method="sgm", p1=20, p2=10), "P2 10 is below P1 20"),
    ("above the memory limit", dict(right=GREY, left=GREY, preset="accurate", memory_limit=1000),
     "memory_limit: the run needs"),
    ("a strided left image", dict(right=GREY, left=numpy.zeros((256, 512), numpy.uint8)[:, ::2], block=16),
     "left: expected a C-contiguous array"),
]


@pytest.mark.parametrize("arguments, words", [row[1:] for row in REFUSALS], ids=[row[0] for row in REFUSALS])
def test_estimate_refuses(arguments, words):
    with pytest.raises(ValueError) as raised:
        vora.estimate(**arguments)
    assert words in str(raised.value)


def test_estimate_refuses_a_float_image_with_a_type_error():
    with pytest.raises(TypeError, match="right: expected dtype uint8, got float32"):
        vora.estimate(GREY.astype(numpy.float32), GREY, block=16)


def large_pair(rows=2048, columns=2048):
    right = numpy.random.default_rng(7).integers(0, 256, (rows, columns), dtype=numpy.uint8)
    return right, numpy.ascontiguousarray(numpy.roll(right, 5, axis=1))


def test_two_threads_estimate_at_once():
    right, left = large_pair()
    alone = vora.estimate(right, left, block=16, threads=1)
    results = [None, None]

    def run(index):
        results[index] = vora.estimate(right, left, block=16, threads=1)

    threads = [threading.Thread(target=run, args=(index,)) for index in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result in results:
        assert numpy.array_equal(result.disparity, alone.disparity)
        assert numpy.array_equal(result.ivr, alone.ivr)
        assert result.psnr == alone.psnr


def test_estimate_releases_the_interpreter_lock():
    right, left = large_pair()
    assert python_steps_during(lambda: vora.estimate(right, left, block=16, threads=1)) > 100


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="under the address sanitizer the resident set holds its shadow and quarantine")
def test_estimate_reads_the_inputs_without_a_copy():
    # In a fresh interpreter, the peak of the resident set during the call grows by what the engine
    # holds (the image store, 4 bytes a pixel, and the per-pixel map, 4 bytes a pixel) and not by a copy
    # of the two inputs (2 bytes a pixel) on the way.
    script = textwrap.dedent("""
        import numpy, vora
        rows = columns = 4096
        pixels = rows * columns
        right = numpy.full((rows, columns), 100, numpy.uint8)
        left = numpy.full((rows, columns), 90, numpy.uint8)
        def status(field):
            with open("/proc/self/status") as lines:
                return next(int(line.split()[1]) * 1024 for line in lines if line.startswith(field + ":"))
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")  # the peak starts again from the present size
        before = status("VmHWM")
        result = vora.estimate(right, left, block=16, range=32)
        grown = status("VmHWM") - before
        held = 4 * pixels + result.disparity_map.nbytes
        assert grown < held + pixels // 2, f"the peak grew by {grown / pixels:.2f} bytes a pixel"
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr


@pytest.mark.parametrize("kernel, warned", [("sse9", True), ("scalar", False)])
def test_a_forced_kernel_this_processor_lacks_is_one_warning_at_import(kernel, warned):
    script = textwrap.dedent("""
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            import vora
        for warning in caught:
            print(warning.category.__name__, warning.message)
    """)
    environment = dict(os.environ, VORA_SEARCH_KERNEL=kernel)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=environment)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    if warned:
        lines = done.stdout.splitlines()
        assert len(lines) == 1, done.stdout
        prefix = "RuntimeWarning VORA_SEARCH_KERNEL=sse9 is not a kernel this processor runs; using "
        assert lines[0].startswith(prefix) and lines[0][len(prefix):] in ("scalar", "avx2", "avx512"), lines
    else:
        assert done.stdout == ""
