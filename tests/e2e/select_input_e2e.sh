#!/usr/bin/env bash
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

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d -t vora-e2e.XXXXXX)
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

# A modal window takes the keyboard focus when it opens; each step waits until a new window with the
# expected title has it, so that keys never go to the window that is just closing.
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

display_ready() { [ -s "$work/display" ]; }
main_window() { xdotool search --onlyvisible --name '^图像处理' 2>/dev/null | head -n 1; }
main_shown() { [ -n "$(main_window)" ]; }
results_written() {
  [ "$(stat -c %s "$work/run/result.raw" 2>/dev/null)" = 65536 ] &&
    [ "$(stat -c %s "$work/run/disparity_result.raw" 2>/dev/null)" = 65536 ]
}

# Xvfb picks a free display itself and writes its number once it accepts clients.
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
