#!/usr/bin/env bash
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

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d -t vora-pair-e2e.XXXXXX)
mkdir -p "$work/run" "$work/home" "$work/tmp" "$work/cli"
chmod 700 "$work/tmp"  # a runtime folder must be the user's alone
xvfb_pid=""
vora_pid=""

stop() {  # pid: asks it to end, then makes it
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

cleanup() {
  local status=$?
  stop "$vora_pid"
  stop "$xvfb_pid"
  if [ "$status" -ne 0 ] && [ -s "$work/vora.log" ]; then
    echo "--- vora's output"
    cat "$work/vora.log"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

shoot() {
  if [ -n "$screenshot" ] && command -v import >/dev/null 2>&1; then
    import -window root "$screenshot" 2>/dev/null && echo "screenshot: $screenshot"
  fi
}

fail() {
  echo "FAIL: $*" >&2
  shoot
  exit 1
}

# wait_for DESCRIPTION SECONDS COMMAND...: polls COMMAND until it succeeds; fails after SECONDS, or at
# once when the program has ended.
wait_for() {
  local what=$1 seconds=$2
  local deadline=$((SECONDS + seconds))
  shift 2
  until "$@"; do
    if [ -n "$vora_pid" ] && ! kill -0 "$vora_pid" 2>/dev/null; then
      fail "vora ended while waiting for $what"
    fi
    ((SECONDS < deadline)) || fail "no $what within $seconds seconds"
    sleep 0.1
  done
}

# Each step waits until a new window with the expected title has the keyboard focus, so that keys never
# go to the window that is just closing.
last_focus=""
focus_moved_to() {
  local id name
  id=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$id" != "$last_focus" ] || return 1
  name=$(xdotool getwindowname "$id" 2>/dev/null) || return 1
  [ "$name" = "$1" ] || return 1
  last_focus=$id
}
expect_window() {  # title description
  wait_for "$2 (a window titled \"$1\" with the focus)" 20 focus_moved_to "$1"
}
focus_on() {  # title pattern: the focus is on a window whose title matches
  local id
  id=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]]
}

display_ready() { [ -s "$work/display" ]; }
main_window() { xdotool search --onlyvisible --name '^图像处理' 2>/dev/null | head -n 1; }
main_shown() { [ -n "$(main_window)" ]; }
exported() { [ -s "$work/desktop.pfm" ]; }

"$make_pair" "$work/right.png" "$work/left.png" || fail "the PNG pair could not be made"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "X display" 15 display_ready
export DISPLAY=":$(head -n 1 "$work/display")"

# Qt's own file dialog (no platform theme), settings and the single-instance socket of this run only.
(cd "$work/run" && exec env -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/tmp" TMPDIR="$work/tmp" \
  "$vora" >"$work/vora.log" 2>&1) &
vora_pid=$!
wait_for "main window" 20 main_shown
main=$(main_window)
xdotool windowfocus --sync "$main" >/dev/null 2>&1 &
focus_pid=$!
wait_for "focus on the main window" 10 focus_moved_to "$(xdotool getwindowname "$main")"
wait "$focus_pid" 2>/dev/null

xdotool key ctrl+shift+o
expect_window "打开立体图像对" "pair dialog"
# The focus starts in the right image's box; then its 浏览…, the left image's box, its 浏览…, the block
# size, the range, the reference, OK.
xdotool type --delay 10 "$work/right.png"
xdotool key Tab Tab
xdotool type --delay 10 "$work/left.png"
xdotool key Tab Tab ctrl+a
xdotool type --delay 30 8
xdotool key Tab ctrl+a
xdotool type --delay 30 24
xdotool key Return
wait_for "focus back on the main window" 20 focus_on '^图像处理'
last_focus=$(xdotool getwindowfocus)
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
