#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cancelling a run under a virtual X server: 论文 > 打开立体图像对… by its key with a pair large enough
# that the run lasts seconds, then, once the status bar shows the run's progress and its 取消 button, a
# click on the button. The progress must leave the status bar within two seconds and the window must
# look exactly as it did before the run: the document keeps its empty panes and its zoom.
#
# Usage: cancel_e2e.sh VORA MAKE_PNG_PAIR [SCREENSHOT.png]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or ImageMagick).
set -uo pipefail

vora=$(realpath "$1")
make_pair=$(realpath "$2")
screenshot=${3:-}

# shellcheck source=tests/e2e/x11_session.sh
source "$(dirname "$0")/x11_session.sh"

for tool in import convert compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: ImageMagick's $tool is not installed"; exit 77; }
done

# 8000 x 8000 pixels, one-pixel blocks and the largest range: a run of several seconds on a fast machine.
"$make_pair" "$work/right.png" "$work/left.png" 8000 8000 || fail "the PNG pair could not be made"

start_vora "$vora"
main=$(main_window)
title=$(xdotool getwindowname "$main")

shot_main() { import -window "$main" "$1" 2>/dev/null; }
# The status bar's right half: the progress, its label and 取消 appear there, left of the zoom pane.
strip() {  # window-shot strip-shot
  local w h
  read -r w h < <(identify -format "%w %h\n" "$1")
  convert "$1" -crop "$((w / 2))x30+$((w - w / 2))+$((h - 30))" +repage "$2"
}
# compare's status is 1 where the pictures differ: only its count matters.
differing_pixels() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | cut -d' ' -f1; }

shot_main "$work/before.png" || fail "no screenshot of the main window"
strip "$work/before.png" "$work/before-strip.png"

strip_changes() {  # the strip's differing pixels from before the run, now
  shot_main "$work/now.png" && strip "$work/now.png" "$work/now-strip.png" &&
    differing_pixels "$work/before-strip.png" "$work/now-strip.png"
}
progress_shown() { local n; n=$(strip_changes) && [ "$n" != 0 ]; }
progress_gone() { local n; n=$(strip_changes) && [ "$n" = 0 ]; }

run_pair "$work/right.png" "$work/left.png" 1 1024
wait_for "progress in the status bar" 30 progress_shown
sleep 0.3  # the button's first paint
shot_main "$work/running.png"
strip "$work/running.png" "$work/running-strip.png"

# What changed in the strip runs from the progress label to 取消, the rightmost of the three; the zoom
# pane right of it keeps its text.
box=$(convert "$work/before-strip.png" "$work/running-strip.png" -compose difference -composite \
  -threshold 0 -format "%@" info:)
[[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no change in the status bar ($box)"
read -r w h < <(identify -format "%w %h\n" "$work/running.png")
x=$((w - w / 2 + BASH_REMATCH[3] + BASH_REMATCH[1] - 12))
y=$((h - 30 + BASH_REMATCH[4] + BASH_REMATCH[2] / 2))
xdotool mousemove --window "$main" "$x" "$y" click 1

wait_for "end of the run after 取消" 2 progress_gone
sleep 1  # a run that went on would repaint the panes and the zoom by now or soon after
shot_main "$work/after.png" || fail "no screenshot of the main window after 取消"
changed=$(differing_pixels "$work/before.png" "$work/after.png")
[ "$changed" = 0 ] || {
  [ -n "$screenshot" ] && cp "$work/after.png" "$screenshot"
  fail "the window differs from before the run in $changed pixels"
}
[ "$(xdotool getwindowname "$main")" = "$title" ] || fail "the window's title changed"
kill -0 "$vora_pid" 2>/dev/null || fail "vora ended"
[ -n "$screenshot" ] && cp "$work/running.png" "$screenshot"
echo "PASS: 取消 at ($x, $y) stopped the run and left the window as it was"
