# SPDX-License-Identifier: Apache-2.0
"""Runs the examples of README.md and docs/*.md as written, from a scratch folder a file that holds
the repository's data/ (so the examples' relative paths hold, and a file's examples build on each
other in their order, as a reader's would):

- a fenced block with lines starting "$ " is a shell session: each command (with its "\\"
  continuation lines) runs in bash with the programs on the PATH, and its stdout must be exactly the
  lines that follow it, up to the next command, but that "..." in an expected line stands for any text
  (for figures that differ from run to run, such as seconds);
- a ```python block runs whole through scripts/python, and must exit 0.

Usage: run_examples.py ROOT BIN_DIR BUILD_DIR
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile


def blocks(text):
    """(language, first line number, lines) of each fenced block."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        stripped = lines[i].strip()
        if stripped.startswith("```"):
            indent = len(lines[i]) - len(lines[i].lstrip())
            language = stripped[3:].strip()
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                i += 1
            yield language, start + 1, [line[indent:] for line in lines[start:i]]
        i += 1


def session(lines):
    """(command, expected stdout) pairs of a shell session."""
    steps = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            i += 1
            continue
        command = lines[i][2:]
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command += "\n" + lines[i]
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        steps.append((command, "".join(line + "\n" for line in output)))
    return steps


def matches(got, expected):
    """Whether stdout is the expected text, each "..." of an expected line standing for any text."""
    got_lines = got.split("\n")
    expected_lines = expected.split("\n")
    if len(got_lines) != len(expected_lines):
        return False
    for line, pattern in zip(got_lines, expected_lines):
        if "..." not in pattern:
            if line != pattern:
                return False
        elif not re.fullmatch(".*".join(re.escape(part) for part in pattern.split("...")), line):
            return False
    return True


def main():
    root, bin_dir, build_dir = (pathlib.Path(arg).resolve() for arg in sys.argv[1:4])
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ.get('PATH', '')}", VORA_BUILD_DIR=str(build_dir))
    python_env = dict(env)
    if os.environ.get("VORA_PYTHON_PRELOAD"):  # a module built with the address sanitizer
        python_env.update(LD_PRELOAD=os.environ["VORA_PYTHON_PRELOAD"],
                          ASAN_OPTIONS="halt_on_error=1:detect_leaks=0")
    has_python = (build_dir / "CMakeCache.txt").read_text().count("VORA_PYTHON_EXECUTABLE:INTERNAL=") > 0
    files = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    failures = 0
    ran = 0
    for path in files:
        name = path.relative_to(root)
        # One folder a file: its examples build on each other as a reader's would.
        with tempfile.TemporaryDirectory() as scratch:
            os.symlink(root / "data", pathlib.Path(scratch) / "data")
            for language, line, lines in blocks(path.read_text(encoding="utf-8")):
                if language == "python":
                    if not has_python:
                        print(f"{name}:{line}: skipped, the build has no Python module")
                        continue
                    run = subprocess.run([str(root / "scripts" / "python"), "-"], input="\n".join(lines),
                                         cwd=scratch, env=python_env, capture_output=True, text=True)
                    ran += 1
                    if run.returncode != 0:
                        failures += 1
                        print(f"{name}:{line}: the Python example failed:\n{run.stderr}")
                    continue
                for command, expected in session(lines):
                    run = subprocess.run(["bash", "-c", command], cwd=scratch, env=env,
                                         capture_output=True, text=True)
                    ran += 1
                    if run.returncode != 0 or not matches(run.stdout, expected):
                        failures += 1
                        print(f"{name}:{line}: $ {command}\n  status {run.returncode}\n"
                              f"  expected:\n{expected}  got:\n{run.stdout}  stderr:\n{run.stderr}")
    print(f"{ran} examples run, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
