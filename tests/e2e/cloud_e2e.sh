#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The 3-D window under a virtual X server: 论文 > 打开立体图像对… by its key with a PNG pair, then a right
# click on the first pane and 三维点云(&3)… from its menu. The window must open and show the cloud: its
# screenshot is not one flat colour.
#
# Usage: cloud_e2e.sh VORA MAKE_PNG_PAIR [SCREENSHOT.png]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -uo pipefail

vora=$(realpath "$1")
make_pair=$(realpath "$2")
screenshot=${3:-}

# shellcheck source=tests/e2e/x11_session.sh
source "$(dirname "$0")/x11_session.sh"

command -v convert >/dev/null 2>&1 || { echo "SKIP: ImageMagick's convert is not installed"; exit 77; }
cloud_window() { xdotool search --onlyvisible --name '^三维点云' 2>/dev/null | head -n 1; }
cloud_shown() { [ -n "$(cloud_window)" ]; }

"$make_pair" "$work/right.png" "$work/left.png" || fail "the PNG pair could not be made"

start_vora "$vora"

run_pair "$work/right.png" "$work/left.png" 8 32
sleep 1  # the run of a small pair takes milliseconds; its repaint follows

# The first pane starts at the document window's top left, below the menu bar, the toolbar and the
# document window's title bar.
main=$(main_window)
xdotool mousemove --window "$main" 60 150 click 3
sleep 0.5
xdotool key 3
wait_for "the 3-D window" 20 cloud_shown
sleep 1  # its first paint

shot="$work/cloud.png"
import -window "$(cloud_window)" "$shot" 2>/dev/null || fail "no screenshot of the 3-D window"
spread=$(convert "$shot" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the 3-D window's picture is flat (deviation $spread)"
[ -n "$screenshot" ] && cp "$shot" "$screenshot"
echo "PASS: the 3-D window opened and shows the cloud (grey deviation $spread)"
