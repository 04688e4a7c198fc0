# SPDX-License-Identifier: Apache-2.0
"""Faults a Python user meets: Ctrl-C in a long estimate, and arguments Python would convert silently
or refuse in pybind11's words."""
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
]


@pytest.mark.parametrize("name, call, exception, message", REFUSALS, ids=[row[0] for row in REFUSALS])
def test_arguments_are_refused_in_their_own_words(name, call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    assert str(raised.value) == message


def test_numpy_integers_are_whole_numbers():
    assert vora.estimate(GREY, GREY, block=numpy.int64(8), range=numpy.int32(16)).psnr == float("inf")


# The run below takes seconds (8 on the machine it was written on: block 1 at range 1024 on one thread);
# interrupted half a second in, it must end at the next block row, long before its end.
INTERRUPTED_RUN = textwrap.dedent("""
    import os, signal, threading, time
    import numpy, vora
    left = numpy.random.default_rng(1).integers(0, 256, (4096, 4096), dtype=numpy.uint8)
    right = numpy.roll(left, 5, axis=1)
    sent = []
    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(0.5, interrupt).start()
    try:
        vora.estimate(right, left, block=1, range=1024, threads=1)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted", time.monotonic() - sent[0])
    # The module is still whole afterwards.
    print(vora.estimate(left[:64].copy(), left[:64].copy(), block=8).psnr)
""")


def test_ctrl_c_stops_a_long_estimate_at_once():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_RUN], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    first, second = done.stdout.splitlines()
    word, seconds = first.split()
    assert word == "interrupted"
    assert float(seconds) < 2.0, "the interrupt waited for the run to end"
    assert second == "inf"
