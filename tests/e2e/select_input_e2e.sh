#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The real program under a virtual X server, driven by keyboard as a user drives it: "论文" > "选择输入",
# block size 16, the prompts answered with Enter, the sample pair's paths typed into the file dialogs.
# The result files must equal what vora-cli writes for the same pair and block size.
#
# Usage: select_input_e2e.sh VORA VORA_CLI DATA_DIR [SCREENSHOT.png]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -uo pipefail

vora=$(realpath "$1")
cli=$(realpath "$2")
data=$(realpath "$3")
screenshot=${4:-}

# shellcheck source=tests/e2e/x11_session.sh
source "$(dirname "$0")/x11_session.sh"
mkdir -p "$work/cli"

results_written() {
  [ "$(stat -c %s "$work/run/result.raw" 2>/dev/null)" = 65536 ] &&
    [ "$(stat -c %s "$work/run/disparity_result.raw" 2>/dev/null)" = 65536 ]
}

start_vora "$vora"

# "论文" has no mnemonic and is the last menu: open "文件(&F)" and step left, which wraps round to it;
# its first item, "选择输入", is then the highlighted one.
xdotool key alt+f
sleep 0.5
xdotool key Left
sleep 0.5
xdotool key Return
expect_window "中间图像合成小程序" "parameter dialog"
# The focus starts on OK, the first control of the template; OK, Cancel, alpha, block size.
xdotool key Tab Tab Tab ctrl+a
xdotool type --delay 30 16
xdotool key Return

expect_window "Vora" "prompt for the right image"
xdotool key Return
expect_window "打开" "file dialog for the right image"
xdotool type --delay 10 "$data/right.raw"
xdotool key Return
expect_window "Vora" "box after the right image was picked"
xdotool key Return
expect_window "Vora" "prompt for the left image"
xdotool key Return
expect_window "打开" "file dialog for the left image"
xdotool type --delay 10 "$data/left.raw"
xdotool key Return

wait_for "result files" 30 results_written
"$cli" estimate --block 16 "$data/right.raw" "$data/left.raw" --out "$work/cli" >"$work/cli.log" 2>&1 ||
  fail "vora-cli estimate failed: $(cat "$work/cli.log")"
for file in result.raw disparity_result.raw; do
  cmp -s "$work/run/$file" "$work/cli/$file" || fail "$file differs from vora-cli's"
done

sleep 1  # the repaint after the run
shoot
echo "PASS: result.raw and disparity_result.raw equal vora-cli's"
