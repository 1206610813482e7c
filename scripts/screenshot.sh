#!/usr/bin/env bash
# Starts Lumenade under Xvfb in a throw-away home with an image, takes a screenshot, applies
# the first preset of the first category, and takes another.
# Usage: scripts/screenshot.sh [IMAGE] [OUTPUT_PREFIX]   (default: the sample image, /tmp/lumenade)
set -euo pipefail
cd "$(dirname "$0")/.."
image=$(realpath "${1:-data/default.jpg}")
out=${2:-/tmp/lumenade}
scripts/install-deps.sh --gui
for p in xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="${missing:-} $p"
done
if [ -n "${missing:-}" ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq $missing
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build --target lumenade > /dev/null

home=$(mktemp -d /tmp/lumenade-shot.XXXXXX)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
sleep 1
export DISPLAY=$display XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state TMPDIR=$home
build/src/app/lumenade "$image" > "$home/log" 2>&1 &
app=$!
sleep 4
import -window root -crop 851x660+0+0 "$out-1-start.png"
# The first category, its first preset, then Apply.
xdotool mousemove 15 96 click 1; sleep 0.5
xdotool mousemove 110 114 click 1; sleep 0.5
xdotool key alt+a; sleep 3
import -window root -crop 851x660+0+0 "$out-2-preset.png"
echo "Screenshots: $out-1-start.png $out-2-preset.png"
