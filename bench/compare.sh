#!/usr/bin/env bash
# Times lumenade-cli side by side with libjpeg-turbo, ImageMagick and libvips on a 12 MP
# photo (decode -> operation -> encode, JPEG quality 90, 4:2:0, standard Huffman tables) and
# prints a table of medians and ratios.
# Usage: bench/compare.sh [RUNS]   (needs a Release build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
scripts/install-deps.sh --bench
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENADE_BENCH=ON > /dev/null
cmake --build build --target lumenade-cli > /dev/null

work=$(mktemp -d /tmp/lumenade-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cli=$PWD/build/src/cli/lumenade-cli
in=$work/photo.jpg
# The test photo: the sample photograph enlarged to 4000 x 3000 with fine texture added, so the
# encoder sees camera-like detail.
convert data/default.jpg -resize 4000x3000! -attenuate 0.4 +noise Gaussian -quality 92 "$in"

# A 21-tap kernel: ten 3 x 3 box passes equal one separable pass of this (coefficients / 3^10).
python3 - "$work/box10.mat" <<'PY'
import sys
c=[1]
for _ in range(10):
    n=[0]*(len(c)+2)
    for i,v in enumerate(c):
        for k in range(3): n[i+k]+=v
    c=n
with open(sys.argv[1],"w") as f:
    f.write(f"{len(c)} 1 {3**10} 0\n"+" ".join(map(str,c))+"\n")
PY

im="env OMP_NUM_THREADS=4 convert -limit thread 4"
imq="-quality 90 -sampling-factor 2x2 -define jpeg:optimize-coding=false"
vq="[Q=90,subsample-mode=on]"
declare -a names cmds
add() { names+=("$1"); cmds+=("$2"); }
add "djpeg;cjpeg"                  "djpeg $in | cjpeg -quality 90 -sample 2x2 > $work/o.jpg"
add "lumenade plain"               "$cli apply $in $work/o.jpg"
add "magick plain"                 "$im $in $imq $work/o.jpg"
add "vips plain"                   "vips copy $in '$work/o.jpg$vq'"
add "lumenade Negative"            "$cli apply $in $work/o.jpg Negative"
add "magick -negate"               "$im $in -negate $imq $work/o.jpg"
add "vips invert"                  "vips invert $in '$work/o.jpg$vq'"
add "lumenade GreyScale"           "$cli apply $in $work/o.jpg GreyScale"
add "magick -colorspace Gray"      "$im $in -colorspace Gray $imq $work/o.jpg"
add "vips colourspace b-w"         "vips colourspace $in '$work/o.jpg$vq' b-w"
add "lumenade Saturation 0.5"      "$cli apply $in $work/o.jpg Saturation,x1,d0.5"
add "magick -modulate 100,50"      "$im $in -modulate 100,50 $imq $work/o.jpg"
add "lumenade Posterize 4"         "$cli apply $in $work/o.jpg Posterize,x1,i4"
add "magick -posterize 4"          "$im $in -posterize 4 $imq $work/o.jpg"
add "lumenade Normalize"           "$cli apply $in $work/o.jpg Normalize"
add "magick -normalize"            "$im $in -normalize $imq $work/o.jpg"
add "lumenade Blur 10"             "$cli apply $in $work/o.jpg Blur,x1,i10,i0"
add "magick 10 box passes"         "$im $in -define convolve:scale=! -morphology Convolve:10 Square:1 $imq $work/o.jpg"
add "vips convsep 21 taps"         "vips convsep $in '$work/o.jpg$vq' $work/box10.mat --precision float"
for line in "SoftenA,x1,i10,d1,i0,i0" "BloomStars,x1,i30,d0.2,i3,i0,d1" "FrameA,x1,i2,i1,i4" \
            "AddStars,x1,i20,d0.5,i2,i0,i50,i-1" \
            "SoftenA,x1,i5,d1,i0,i0 Blur,x1,i1,i0 SketchA,x1,i1,i0,i0 SoftenA,x1,i10,d1,i0,i0" \
            Negative GreyScale Lighten Darken Sharpen Normalize Truncate ShiftDown ShiftUp \
            TruncateShifted NegativeShifted Absolute Noise Noise2 ColorFx1 ColorFx2 Laser Render1 \
            Diffuse4 Wind Rain RadialBlur RadialSaturation RadialSaturationRev FrameGlitter1 \
            FrameGlitter2 Render2; do
  case " ${names[*]} " in *" lumenade $line "*) continue;; esac
  add "lumenade $line" "$cli apply $in $work/o.jpg $line"
done

args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" "${args[@]}" > /dev/null

python3 - "$work/times.json" <<'PY'
import json, sys
res = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = res["djpeg;cjpeg"]["median"]
plain = res["lumenade plain"]["median"]
print(f"| command | median ms | × djpeg;cjpeg | × lumenade plain |")
print("|---|---:|---:|---:|")
for name, r in res.items():
    m = r["median"]
    print(f"| {name} | {m*1000:.0f} | {m/base:.2f} | {m/plain:.2f} |")
PY

# Peak memory of the tool on the photo.
echo
echo "| lumenade-cli apply | peak memory MB |"
echo "|---|---:|"
for line in "Negative" "SoftenA,x1,i5,d1,i0,i0 Blur,x1,i1,i0 SketchA,x1,i1,i0,i0 SoftenA,x1,i10,d1,i0,i0"; do
  kb=$( { /usr/bin/time -f %M $cli apply $in $work/o.jpg $line > /dev/null; } 2>&1 | tail -1)
  echo "| $line | $((kb / 1024)) |"
done
