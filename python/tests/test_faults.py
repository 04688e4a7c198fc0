# SPDX-License-Identifier: Apache-2.0
"""Faults a Python user meets: Ctrl-C in a long estimate, a progress callback that raises, and arguments
Python would convert silently or refuse in pybind11's words."""
import signal
import subprocess
import sys
import textwrap

import numpy
import pytest

import vora

GREY = numpy.zeros((64, 64), numpy.uint8)

# (name, call, exception, the message)
REFUSALS = [
    ("block=True", lambda: vora.estimate(GREY, GREY, block=True), TypeError, "block: expected a whole number, got True"),
    ("block as text", lambda: vora.estimate(GREY, GREY, block="8"), TypeError, "block: expected a whole number, got '8'"),
    ("block=2**31", lambda: vora.estimate(GREY, GREY, block=2**31), ValueError,
     "block size 2147483648 is not admissible; the admissible sizes are 1-64"),
    ("range=2**40", lambda: vora.estimate(GREY, GREY, block=8, range=2**40), ValueError,
     "range 1099511627776 is not admissible; the range goes from 1 to 1024"),
    ("shape of three", lambda: vora.read_image("x.raw", shape=(1, 2, 3)), ValueError,
     "shape: expected (rows, columns), two whole numbers, got (1, 2, 3)"),
    ("shape not a sequence", lambda: vora.read_image("x.raw", shape=5), TypeError,
     "shape: expected (rows, columns), two whole numbers, got 5"),
    ("progress not callable", lambda: vora.estimate(GREY, GREY, block=8, progress=5), TypeError,
     "progress: expected a callable progress(done, total), got 5"),
]


@pytest.mark.parametrize("name, call, exception, message", REFUSALS, ids=[row[0] for row in REFUSALS])
def test_arguments_are_refused_in_their_own_words(name, call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    assert str(raised.value) == message


def test_numpy_integers_are_whole_numbers():
    assert vora.estimate(GREY, GREY, block=numpy.int64(8), range=numpy.int32(16)).psnr == float("inf")


# A run of 4096 block rows (block 1, seconds on one thread), sent SIGINT from outside as Ctrl-C is, once
# its first rows are done: the interrupt must end it at the next look for signals, long before its end,
# and leave the module whole (a run on one thread and one on the pool after it). No clock: the figures
# are the rows, the last that the progress callback saw before the look that found the signal. The
# callback is a builtin (dict.__setitem__), which runs no bytecode, so that only the run's own look can
# find the signal; a thread says when the first rows are in.
INTERRUPTED_RUN = textwrap.dedent("""
    import threading, time
    import numpy, vora
    left = numpy.random.default_rng(1).integers(0, 256, (4096, 2048), dtype=numpy.uint8)
    right = numpy.roll(left, 5, axis=1)
    seen = {}
    def announce():
        while not seen:
            time.sleep(0.001)
        print("started", flush=True)
    threading.Thread(target=announce, daemon=True).start()
    try:
        vora.estimate(right, left, block=1, range=1024, threads=1, progress=seen.__setitem__)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted", max(seen), seen[max(seen)])
    small = left[:64].copy()
    print(vora.estimate(small, small, block=8, threads=1).psnr, vora.estimate(small, small, block=8, threads=0).psnr)
""")


def test_ctrl_c_stops_a_long_estimate_with_most_of_its_rows_undone():
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_RUN], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0, err
    first, second = out.splitlines()
    word, rows_done, rows = first.split()
    assert (word, rows) == ("interrupted", "4096")
    assert int(rows_done) < 4096 // 2, "the interrupt waited for most of the run"
    assert second == "inf inf"


def test_progress_rises_to_the_total_and_an_exception_it_raises_stops_the_run():
    image = numpy.random.default_rng(2).integers(0, 256, (64, 96), dtype=numpy.uint8)
    seen = []
    result = vora.estimate(image, image, block=4, range=16, progress=lambda done, total: seen.append((done, total)))
    assert result.psnr == float("inf")
    assert seen and seen[-1] == (16, 16)
    assert [done for done, _ in seen] == sorted(set(done for done, _ in seen))

    class Enough(Exception):
        pass

    def stop(done, total):
        raise Enough(f"{done} of {total}")

    with pytest.raises(Enough):
        vora.estimate(image, image, block=1, range=16, threads=1, progress=stop)
    assert vora.estimate(image, image, block=4, range=16).psnr == float("inf")
