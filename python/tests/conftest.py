# SPDX-License-Identifier: Apache-2.0
"""Shared fixtures: the sample pair, vora-cli and its data folder (set by ctest, see python/CMakeLists.txt)."""
import os
import pathlib
import subprocess
import threading
import time

import numpy
import pytest

DATA = pathlib.Path(os.environ.get("VORA_DATA", pathlib.Path(__file__).parents[2] / "data"))


def read_raw(path):
    return numpy.fromfile(path, dtype=numpy.uint8).reshape(256, 256)


@pytest.fixture(scope="session")
def sample_pair():
    return read_raw(DATA / "right.raw"), read_raw(DATA / "left.raw")


@pytest.fixture(scope="session")
def vora_cli():
    """Runs vora-cli with the given arguments; returns its stdout without the final newline."""
    program = os.environ.get("VORA_CLI")
    if not program:
        pytest.skip("VORA_CLI is not set: run the tests through ctest")

    def run(*arguments):
        done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True, check=True)
        return done.stdout.rstrip("\n")

    return run


def python_steps_during(call):
    """How many steps another thread of Python makes while `call()` runs. That thread hands the lock back
    at every step (sleep(0)), so it makes only a few outside the call, and none inside a call that holds
    the interpreter lock; a call that releases it leaves the thread counting all along."""
    steps = 0
    done = threading.Event()

    def count():
        nonlocal steps
        while not done.is_set():
            steps += 1
            time.sleep(0)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = steps
        call()
        return steps - before
    finally:
        done.set()
        counter.join()
