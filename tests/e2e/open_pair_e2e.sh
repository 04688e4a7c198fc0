#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The real program under a virtual X server, driven by keyboard as a user drives it: 论文 > 打开立体图像对…
# by its key (Ctrl+Shift+O), a non-square PNG pair typed into the dialog with block size 8 and range 24,
# then 文件 > 导出 > 导出视差… into a PFM file. The file must equal the one vora-cli writes for the same
# pair and parameters.
#
# Usage: open_pair_e2e.sh VORA VORA_CLI MAKE_PNG_PAIR [SCREENSHOT.png]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -uo pipefail

vora=$(realpath "$1")
cli=$(realpath "$2")
make_pair=$(realpath "$3")
screenshot=${4:-}

# shellcheck source=tests/e2e/x11_session.sh
source "$(dirname "$0")/x11_session.sh"
mkdir -p "$work/cli"

exported() { [ -s "$work/desktop.pfm" ]; }

"$make_pair" "$work/right.png" "$work/left.png" || fail "the PNG pair could not be made"

start_vora "$vora"

run_pair "$work/right.png" "$work/left.png" 8 24
sleep 1  # the run of a 320 x 200 pair takes milliseconds; its repaint follows

# 文件(&F) > 导出(&E) > 导出视差(&D)…
xdotool key alt+f
sleep 0.5
xdotool key e
sleep 0.5
xdotool key d
expect_window "导出视差" "file dialog for the disparities"
xdotool type --delay 10 "$work/desktop.pfm"
xdotool key Return
wait_for "exported disparities" 20 exported

"$cli" estimate --block 8 --range 24 "$work/right.png" "$work/left.png" --out "$work/cli" \
  --disparity-pfm "$work/cli.pfm" >"$work/cli.log" 2>&1 ||
  fail "vora-cli estimate failed: $(cat "$work/cli.log")"
cmp -s "$work/desktop.pfm" "$work/cli.pfm" || fail "the exported disparities differ from vora-cli's"

shoot
echo "PASS: the disparities exported from the pair dialog's run equal vora-cli's"
