#!/usr/bin/env bash
# Screenshots of the window as a user meets it, under Xvfb with a window manager: the empty
# window, every tab, a pending effect and the Save as Preset, Preferences and error log
# dialogs, in each skin, on a 1280 x 900 and a 1600 x 1000 screen. With --readme it also
# refreshes the small pictures the README shows (docs/screenshots/).
# Usage: scripts/screenshots.sh [--readme] [OUTPUT_FOLDER]   (default /tmp/lumenade-screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
readme=0
[ "${1:-}" = "--readme" ] && { readme=1; shift; }
out=$(realpath -m "${1:-/tmp/lumenade-screenshots}")
scripts/install-deps.sh
command -v convert > /dev/null || {
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends imagemagick
}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENADE_WINDOW=ON > /dev/null
cmake --build build --target gui_tests > /dev/null

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; pids=(); }
trap cleanup EXIT

for size in 1280x900 1600x1000; do
  work=$(mktemp -d /tmp/lumenade-shots.XXXXXX)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  openbox > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do wmctrl -m > /dev/null 2>&1 && break; sleep 0.1; done
  mkdir -p "$out/$size"
  QT_QPA_PLATFORM=xcb LUMENADE_SCREENSHOTS="$out/$size" \
    build/tests/gui/gui_tests --gtest_filter='WindowLook.Screenshots' > "$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  cleanup
  rm -rf "$work"
done
echo "Screenshots in $out/1280x900 and $out/1600x1000"

if [ "$readme" = 1 ]; then
  mkdir -p docs/screenshots
  # The window and its frame, cut from the screen and halved.
  small() { convert "$out/1280x900/$1.png" -trim +repage -resize 50% -strip "docs/screenshots/$2.png"; }
  small Default-Presets presets
  small Daylight-Sketch sketch-daylight
  small Midnight-Blur-pending blur-pending-midnight
  echo "README pictures in docs/screenshots/"
fi
