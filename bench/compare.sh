#!/usr/bin/env bash
# Times lumenade-cli side by side with libjpeg-turbo, ImageMagick and libvips on a 12 MP
# photo: whole processes, decode -> operation -> encode, JPEG quality 90, 4:2:0, standard
# Huffman tables. Prints a table of medians and ratios, the issue's targets, and the peak
# memory of lumenade-cli. Then times opening the same photo stored as HEIC, WebP and 16-bit
# TIFF beside the formats' own tools and libvips, and the batch timings of bench/batch.sh.
#
# For the heavy effects it also prints the floor of each (the plain run plus the least time
# the effect itself can take on this machine, see bench/FLOORS.md) and the ratio to it: the
# memory part of a floor comes from the bandwidth bench_effects measures in the same run, the
# arithmetic part is a constant worked out in FLOORS.md.
#
# Usage: bench/compare.sh [RUNS]          (RUNS per command, default 5)
#   BUILD_DIR=build-perf bench/compare.sh  builds and times that build directory (default build)
#   PART=effects or PART=formats           only the effects table or only the file formats
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${BUILD_DIR:-build}
part=${PART:-all}
extra_targets=bench_effects # its bandwidth figures set the floors
# shellcheck source=bench/build_cli.sh
. bench/build_cli.sh

# ImageMagick 6 itself, not a wrapper that may stand in front of it on the PATH.
magick=$(command -v convert-im6.q16 || command -v convert)

work=$(mktemp -d /tmp/lumenade-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
in=$work/photo.jpg
# The test photo: the sample photograph enlarged to 4000 x 3000 with fine noise added, so that
# the encoder sees camera-like detail.
"$magick" data/default.jpg -resize 4000x3000! -attenuate 0.4 +noise Gaussian -quality 90 "$in"

if [ "$part" != "effects" ]; then
  # The same photo as a phone, a web page and a raw developer store it: HEIC (x265, quality
  # 90), lossy WebP (quality 90) and a 16-bit RGB TIFF with deflate.
  heif-enc -q 90 -o "$work/photo.heic" "$in" > /dev/null
  cwebp -quiet -q 90 "$in" -o "$work/photo.webp"
  "$magick" "$in" -depth 16 -compress zip "$work/photo16.tif"
  # Opening is decoding to pixels in memory: every command writes them out uncompressed
  # (lumenade and dwebp as 24-bit BMP, heif-convert as raw Y4M frames, tiffcp as an
  # uncompressed TIFF, vips in its own raw format), so the writing costs little beside it.
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/formats.json" \
    -n "lumenade HEIC" "$cli apply $work/photo.heic $work/o.bmp" \
    -n "heif-convert HEIC" "heif-convert $work/photo.heic $work/o.y4m" \
    -n "vips HEIC" "vips copy $work/photo.heic $work/o.v" \
    -n "lumenade WebP" "$cli apply $work/photo.webp $work/o.bmp" \
    -n "dwebp WebP" "dwebp -quiet $work/photo.webp -bmp -o $work/o.bmp" \
    -n "vips WebP" "vips copy $work/photo.webp $work/o.v" \
    -n "lumenade TIFF 16-bit" "$cli apply $work/photo16.tif $work/o.bmp" \
    -n "tiffcp TIFF 16-bit" "tiffcp -c none $work/photo16.tif $work/o.tif" \
    -n "vips TIFF 16-bit" "vips copy $work/photo16.tif $work/o.v" > /dev/null
  python3 - "$work/formats.json" "$runs" <<'PY'
import json, sys
res = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"Opening a 12 MP photo (4000 x 3000), median of {sys.argv[2]} runs after one warm-up run.\n")
print("| command | median ms | MP/s | × the format's own tool |")
print("|---|---:|---:|---:|")
own = {"HEIC": "heif-convert HEIC", "WebP": "dwebp WebP", "TIFF 16-bit": "tiffcp TIFF 16-bit"}
for name, m in res.items():
    fmt = name.split(" ", 1)[1]
    print(f"| {name} | {m*1000:.0f} | {12/m:.1f} | {m/res[own[fmt]]:.2f} |")
print()
PY
fi
[ "$part" = "formats" ] && exit 0

# Ten 3 x 3 box passes equal one separable pass of 21 taps (binomial-like coefficients / 3^10).
python3 - "$work/box10.mat" <<'PY'
import sys
c = [1]
for _ in range(10):
    n = [0] * (len(c) + 2)
    for i, v in enumerate(c):
        for k in range(3):
            n[i + k] += v
    c = n
with open(sys.argv[1], "w") as f:
    f.write(f"{len(c)} 1 {3**10} 0\n" + " ".join(map(str, c)) + "\n")
PY

# ImageMagick runs one thread below 8191 rows unless told otherwise; the encoder settings are
# pinned to quality 90, 4:2:0 and standard Huffman tables everywhere.
im="env OMP_NUM_THREADS=4 $magick -limit thread 4"
imq="-quality 90 -sampling-factor 2x2 -define jpeg:optimize-coding=false"
vq="[Q=90,subsample-mode=on]"
out=$work/o.jpg
names=()
cmds=()
add() {
  names+=("$1")
  cmds+=("$2")
}
add "djpeg;cjpeg" "djpeg $in | cjpeg -quality 90 -sample 2x2 > $out"
add "lumenade plain" "$cli apply $in $out"
add "magick plain" "$im $in $imq $out"
add "vips plain" "vips copy $in '$out$vq'"
add "lumenade Negative" "$cli apply $in $out Negative,x1"
add "magick -negate" "$im $in -negate $imq $out"
add "vips invert" "vips invert $in '$out$vq'"
add "lumenade GreyScale" "$cli apply $in $out GreyScale,x1"
add "magick -colorspace Gray" "$im $in -colorspace Gray $imq $out"
add "vips colourspace b-w" "vips colourspace $in '$out$vq' b-w"
add "lumenade Saturation,x1,d0.5" "$cli apply $in $out Saturation,x1,d0.5"
add "magick -modulate 100,50" "$im $in -modulate 100,50 $imq $out"
add "lumenade Posterize,x1,i4" "$cli apply $in $out Posterize,x1,i4"
add "magick -posterize 4" "$im $in -posterize 4 $imq $out"
add "lumenade Normalize" "$cli apply $in $out Normalize,x1"
add "magick -normalize" "$im $in -normalize $imq $out"
add "lumenade Blur,x1,i10,i0" "$cli apply $in $out Blur,x1,i10,i0"
add "magick 10 box passes" \
  "$im $in -define convolve:scale=! -morphology Convolve:10 Square:1 $imq $out"
add "vips convsep 21 taps" "vips convsep $in '$out$vq' $work/box10.mat --precision float"
# The default lines of the tabs, then every effect of the Other list.
sketch="SoftenA,x1,i5,d1,i0,i0 Blur,x1,i1,i0 SketchA,x1,i1,i0,i0 SoftenA,x1,i10,d1,i0,i0"
add "lumenade Soften tab" "$cli apply $in $out SoftenA,x1,i10,d1,i0,i0"
add "lumenade Bloom tab" "$cli apply $in $out BloomStars,x1,i30,d0.2,i3,i0,d1"
add "lumenade Frame tab" "$cli apply $in $out FrameA,x1,i2,i1,i4"
add "lumenade Glitter tab" "$cli apply $in $out AddStars,x1,i20,d0.5,i2,i0,i50,i-1"
add "lumenade Sketch tab (4 lines)" "$cli apply $in $out $sketch"
for effect in Lighten Darken Sharpen Truncate ShiftDown ShiftUp TruncateShifted \
  NegativeShifted Absolute Noise Noise2 ColorFx1 ColorFx2 Laser Render1 Diffuse4 Wind Rain \
  RadialBlur RadialSaturation RadialSaturationRev FrameGlitter1 FrameGlitter2 Render2; do
  add "lumenade $effect" "$cli apply $in $out $effect,x1"
done

args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" "${args[@]}" > /dev/null

# The machine's bandwidth for the floors: an in-place pass over three 12 MP planes, and fresh
# planes touched for the first time, on all threads; the best of five, what the machine can do
# when the other work on it leaves both cores free.
"$build/bench/bench_effects" --benchmark_filter='^(InPlacePass|Allocate/1/)' \
  --benchmark_repetitions=5 --benchmark_format=json > "$work/bandwidth.json" 2> /dev/null

python3 - "$work/times.json" "$runs" "$work/bandwidth.json" <<'PY'
import json, sys
res = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
base, plain = res["djpeg;cjpeg"], res["lumenade plain"]
print(f"12 MP photo (4000 x 3000), median of {sys.argv[2]} runs after one warm-up run.\n")
print("| command | median ms | MP/s | × djpeg;cjpeg | × lumenade plain |")
print("|---|---:|---:|---:|---:|")
for name, m in res.items():
    print(f"| {name} | {m*1000:.0f} | {12/m:.1f} | {m/base:.2f} | {m/plain:.2f} |")

def check(text, ok, detail):
    print(f"| {text} | {detail} | {'met' if ok else 'missed'} |")
print("\n| target | measured | |")
print("|---|---|---|")
r = plain / base
check("plain ≤ 1.3 × djpeg;cjpeg", r <= 1.3, f"{r:.2f} ×")
check("plain faster than magick plain", plain < res["magick plain"],
      f"{plain*1000:.0f} vs {res['magick plain']*1000:.0f} ms")
check("plain faster than vips plain", plain < res["vips plain"],
      f"{plain*1000:.0f} vs {res['vips plain']*1000:.0f} ms")
for name in ["Negative", "GreyScale", "Saturation,x1,d0.5", "Posterize,x1,i4"]:
    r = res["lumenade " + name] / plain
    check(f"{name} ≤ 1.15 × plain", r <= 1.15, f"{r:.2f} ×")
r = res["lumenade Normalize"] / plain
check("Normalize ≤ 1.2 × plain", r <= 1.2, f"{r:.2f} ×")
blur = res["lumenade Blur,x1,i10,i0"]
check("Blur,x1,i10,i0 faster than vips convsep", blur < res["vips convsep 21 taps"],
      f"{blur*1000:.0f} vs {res['vips convsep 21 taps']*1000:.0f} ms")
r = blur / res["magick 10 box passes"]
check("Blur,x1,i10,i0 ≤ 0.2 × magick 10 box passes", r <= 0.2, f"{r:.2f} ×")
bloom = 12 / res["lumenade Bloom tab"]
check("BloomStars,x1,i30,d0.2,i3,i0,d1 ≥ 5 MP/s", bloom >= 5, f"{bloom:.1f} MP/s")

# Floors of the heavy effects (bench/FLOORS.md): decode and encode, then for every line the
# larger of its memory time and its arithmetic time. Decode and encode are the median of five
# measures of them: the plain run, and Negative, NegativeShifted, ShiftUp and ShiftDown less one
# in-place pass each, so that one slow or lucky median does not move every floor. A line's memory time is the megabytes it must
# move through memory (read plus written) at the measured in-place rate plus the megabytes of
# fresh planes it needs at the measured first-touch rate; its arithmetic time is the constant
# worked out in FLOORS.md for this machine (two cores, 512-bit vectors, 2.6 GHz).
best = {}
for b in json.load(open(sys.argv[3]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        name = b["run_name"].split("/")[0]
        best[name] = min(best.get(name, b["real_time"]), b["real_time"])  # ms
inplace = 288e-3 / (best["InPlacePass"] / 1e3)  # 288 MB read and written, GB/s
fresh = 144e-3 / (best["Allocate"] / 1e3)  # 144 MB of fresh planes, GB/s
floors = {  # name: [(MB moved, MB of fresh planes, arithmetic ms) per line]
    "Sketch tab (4 lines)": [(288, 0, 46.5), (288, 0, 5.5), (288, 0, 5.5), (288, 0, 93.0)],
    "Soften tab": [(288, 0, 93.0)],
    "RadialBlur": [(288, 0, 2.6)],
    "Laser": [(456, 12, 5.8)],
    "Diffuse4": [(432, 0, 17.3)],
    "RadialSaturationRev": [(288, 0, 4.3)],
    "Sharpen": [(288, 0, 3.0)],
    "Darken": [(288, 0, 0.2)],
}
one_pass = 288e-3 / inplace  # s
codec = sorted([plain] + [res["lumenade " + e] - one_pass
                          for e in ["Negative", "NegativeShifted", "ShiftUp", "ShiftDown"]])[2]
print(f"\nFloors of the heavy effects: in-place bandwidth {inplace:.1f} GB/s, fresh planes "
      f"{fresh:.1f} GB/s, decode and encode {codec*1000:.0f} ms.\n")
print("| effect | median ms | floor ms | × floor | effect alone ms | its floor ms | × |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name, lines in floors.items():
    own = sum(max(mb / inplace + mf / fresh, ms) for mb, mf, ms in lines)
    m = res["lumenade " + name] * 1000
    alone = m - codec * 1000
    print(f"| {name} | {m:.0f} | {codec*1000 + own:.0f} | {m / (codec*1000 + own):.2f} "
          f"| {alone:.0f} | {own:.1f} | {alone / own:.1f} |")
PY

# Peak memory (maximum resident set) of the tool on the photo.
echo
echo "| lumenade-cli apply | peak memory MB | target |"
echo "|---|---:|---|"
peak() { { /usr/bin/time -f %M "$cli" apply "$in" "$out" "$@" > /dev/null; } 2>&1 | tail -1; }
kb=$(peak Negative,x1)
echo "| Negative | $((kb / 1024)) | ≤ 250 MB: $([ $((kb / 1024)) -le 250 ] && echo met || echo missed) |"
# shellcheck disable=SC2086  # the four lines are separate arguments
kb=$(peak $sketch)
echo "| Sketch tab (4 lines) | $((kb / 1024)) | ≤ 500 MB: $([ $((kb / 1024)) -le 500 ] && echo met || echo missed) |"

# Batch work: sixteen photos with one job and with two.
echo
BUILD_DIR=$build bench/batch.sh 3 "$in"
