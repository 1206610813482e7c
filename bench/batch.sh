#!/usr/bin/env bash
# Times lumenade-cli batch on 16 photos of 12 MP with one job and with two: once with a preset
# of per-pixel effects and once with the Soften tab's line. Prints photos per second and checks
# that both runs wrote the same files. bench/compare.sh calls it after its own table.
#
# Usage: bench/batch.sh [RUNS] [PHOTO]   RUNS per command (default 3); PHOTO a 12 MP JPEG to
#                                        derive the 16 photos from (default: made here)
#   BUILD_DIR=build-perf bench/batch.sh  times that build directory (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${BUILD_DIR:-build}
# shellcheck source=bench/build_cli.sh
. bench/build_cli.sh

work=$(mktemp -d /tmp/lumenade-batch-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
photo=${2:-}
if [ -z "$photo" ]; then
  # As in compare.sh: the sample photograph enlarged to 4000 x 3000 with fine noise.
  magick=$(command -v convert-im6.q16 || command -v convert)
  photo=$work/photo.jpg
  "$magick" data/default.jpg -resize 4000x3000! -attenuate 0.4 +noise Gaussian -quality 90 "$photo"
fi
# Sixteen different photos: the same picture with noise from sixteen seeds.
mkdir "$work/photos"
for k in $(seq -w 1 16); do
  "$cli" apply --seed "$k" "$photo" "$work/photos/photo$k.jpg" Noise,x1
done
printf 'Lumenade FX Preset\nSaturation,x1,d1.3\nAddAndMul,x1,d-0.05,d1.1\n' > "$work/point.lmx"
printf 'Lumenade FX Preset\nSoftenA,x1,i10,d1,i0,i0\n' > "$work/soften.lmx"

cores=$(nproc)
echo "16 photos of 12 MP (4000 x 3000), $cores cores; median of $runs runs."
echo
echo "| preset | --jobs 1 photos/s | --jobs 2 photos/s | --jobs 2 / --jobs 1 |"
echo "|---|---:|---:|---:|"
for preset in point soften; do
  warmup=1
  [ "$preset" = soften ] && warmup=0 # 35 s and more per run; the photos are in the cache already
  args=()
  for jobs in 1 2; do
    mkdir -p "$work/out$jobs"
    args+=(-n "jobs $jobs" "$cli batch --jobs $jobs --seed 1 --preset $work/$preset.lmx --out $work/out$jobs $work/photos/*.jpg")
  done
  hyperfine --warmup "$warmup" --runs "$runs" --export-json "$work/$preset.json" "${args[@]}" > /dev/null
  for out in "$work"/out1/*.jpg; do
    cmp -s "$out" "$work/out2/$(basename "$out")" || { echo "$(basename "$out"): --jobs 1 and --jobs 2 differ"; exit 1; }
  done
  rm -rf "$work"/out1 "$work"/out2
  python3 - "$work/$preset.json" "$preset" <<'PY'
import json, sys
res = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
one, two = 16 / res["jobs 1"], 16 / res["jobs 2"]
name = {"point": "Saturation + AddAndMul (per-pixel)", "soften": "SoftenA,x1,i10,d1,i0,i0 (Soften tab)"}[sys.argv[2]]
target = " (target ≥ 1.5: " + ("met" if two / one >= 1.5 else "missed") + ")" if sys.argv[2] == "point" else ""
print(f"| {name} | {one:.2f} | {two:.2f} | {two / one:.2f}{target} |")
PY
done
