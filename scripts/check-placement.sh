#!/usr/bin/env bash
# Under a real X server with a window manager (what the offscreen tests cannot show): the main
# window comes back exactly where and as big as it was left, restart after restart, and after
# having been maximized it comes back maximized and returns to the same normal place.
# Usage: scripts/check-placement.sh [BUILD_DIR]
# Exit status: 0 passed, 1 failed, 77 a needed tool is missing (the test is skipped).
set -euo pipefail
build=$(realpath "${1:-build}")
program=$build/src/app/lumenade
for tool in Xvfb openbox xdotool wmctrl xwininfo xprop; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

home=$(mktemp -d /tmp/lumenade-placement.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$home/display" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$home/display")
# The test suite runs with QT_QPA_PLATFORM=offscreen; this check needs the window on the X server.
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config \
  XDG_RUNTIME_DIR=$home/run TMPDIR=$home
openbox > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do wmctrl -m > /dev/null 2>&1 && break; sleep 0.1; done

app=""
window=""
start() {
  "$program" > "$home/log" 2>&1 &
  app=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumenade' | head -1 || true)
  [ -n "$window" ] || { echo "FAIL no window appeared"; cat "$home/log"; exit 1; }
  sleep 1 # the first image opens after the window is shown
}
quit() {
  wmctrl -i -c "$window"
  for _ in $(seq 300); do kill -0 "$app" 2> /dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2> /dev/null; then
    echo "FAIL the program did not quit within 30 s"
    cat "$home/log"
    exit 1
  fi
}
# The inside of the window: left, top, width and height on the screen.
placement() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
maximized() {
  xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT
}

failures=0
expect() { # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  else
    echo "ok   $1: $3"
  fi
}

start
xdotool windowsize --sync "$window" 1000 700
xdotool windowmove --sync "$window" 210 160
sleep 0.5
left=$(placement)
quit
for round in 1 2 3; do
  start
  expect "restart $round" "$left" "$(placement)"
  quit
done

start
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
sleep 1
maximized || { echo "FAIL the window manager did not maximize the window"; exit 1; }
quit
start
if maximized; then echo "ok   comes back maximized"; else
  echo "FAIL not maximized after the restart"
  failures=$((failures + 1))
fi
wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
sleep 1
expect "normal place after maximized" "$left" "$(placement)"
quit
start
expect "restart after un-maximizing" "$left" "$(placement)"
quit

[ "$failures" -eq 0 ] && echo "placement: all kept" || exit 1
