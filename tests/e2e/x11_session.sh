# SPDX-License-Identifier: Apache-2.0
# What the end-to-end scripts share, sourced after they set `screenshot` (a path, or empty): the session's
# folder `work` (a fresh one unless the script made it first: its settings in home/, its runtime folder
# in tmp/, its socket in run/), skipping (status 77) where Xvfb or xdotool is missing, stopping processes,
# cleaning up, failing with a screenshot, waiting for a condition, following the keyboard focus from
# window to window, and starting Xvfb and vora in the folder's own settings, runtime folder and
# single-instance socket.

work=${work:-$(mktemp -d -t "vora-$(basename "$0" .sh).XXXXXX")}
mkdir -p "$work/run" "$work/home" "$work/tmp"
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

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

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
focus_on() {  # title pattern: the focus is on a window whose title matches
  local id
  id=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]]
}

display_ready() { [ -s "$work/display" ]; }
main_window() { xdotool search --onlyvisible --name '^图像处理' 2>/dev/null | head -n 1; }
main_shown() { [ -n "$(main_window)" ]; }

# start_vora VORA: Xvfb on a free display (it picks one itself and writes its number once it accepts
# clients), then the program in "$work/run" with Qt's own file dialog (no platform theme), the keyboard
# focus on its main window.
start_vora() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for "X display" 15 display_ready
  export DISPLAY=":$(head -n 1 "$work/display")"
  (cd "$work/run" && exec env -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/tmp" TMPDIR="$work/tmp" \
    "$1" >"$work/vora.log" 2>&1) &
  vora_pid=$!
  wait_for "main window" 20 main_shown
  local main focus_pid
  main=$(main_window)
  xdotool windowfocus --sync "$main" >/dev/null 2>&1 &
  focus_pid=$!
  wait_for "focus on the main window" 10 focus_moved_to "$(xdotool getwindowname "$main")"
  wait "$focus_pid" 2>/dev/null
}

# run_pair RIGHT LEFT BLOCK RANGE: 论文 > 打开立体图像对… by its key (Ctrl+Shift+O), the two images typed
# into the dialog with the block size and range, OK, and back on the main window.
run_pair() {
  xdotool key ctrl+shift+o
  expect_window "打开立体图像对" "pair dialog"
  # The focus starts in the right image's box; then its 浏览…, the left image's box, its 浏览…, the block
  # size, the range, the reference, OK.
  xdotool type --delay 10 "$1"
  xdotool key Tab Tab
  xdotool type --delay 10 "$2"
  xdotool key Tab Tab ctrl+a
  xdotool type --delay 30 "$3"
  xdotool key Tab ctrl+a
  xdotool type --delay 30 "$4"
  xdotool key Return
  wait_for "focus back on the main window" 20 focus_on '^图像处理'
  last_focus=$(xdotool getwindowfocus)
}
