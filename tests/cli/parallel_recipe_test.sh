#!/usr/bin/env bash
# The README's recipe for spreading a folder of photos over several machines with GNU
# parallel, run on this machine alone (--sshlogin :), and its Slurm array mapping, run task by
# task, give bit for bit the outputs of one lumenade-cli batch over the same photos with the
# same first seed.
# Usage: parallel_recipe_test.sh LUMENADE_CLI SAMPLE_PHOTO
# Exits with 77 (skipped) when GNU parallel is not installed.
set -euo pipefail
cli=$(realpath "$1")
sample=$(realpath "$2")
if ! grep -q "GNU parallel" <<< "$(parallel --version 2> /dev/null)"; then
  echo "GNU parallel is not installed (apt-get install parallel): skipping the recipe test"
  exit 77
fi
work=$(mktemp -d /tmp/lumenade-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
# GNU parallel keeps its state below the home folder: a home of the test's own.
export HOME=$work/home
mkdir -p "$HOME/.parallel"
touch "$HOME/.parallel/will-cite"
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/lumenade-cli"
export PATH=$work/bin:$PATH
cd "$work"

# Six different photos, one with a space in its name.
mkdir photos
effects=(Negative,x1 GreyScale,x1 Saturation,x1,d1.5 Posterize,x1,i4 AddAndMul,x1,d0.1,d0.8
  Blur,x1,i2,i0)
for i in "${!effects[@]}"; do
  name=photos/photo$i.jpg
  [ "$i" = 3 ] && name="photos/photo 3.jpg"
  lumenade-cli apply "$sample" "$name" "${effects[$i]}"
done
# A preset with a random effect, so that every photo's seed shows in its output.
printf 'Lumenade FX Preset\nNoise,x1\nSaturation,x1,d1.2\n' > warm.lmx

mkdir batch
lumenade-cli batch --jobs 2 --seed 1000 --preset warm.lmx --out batch photos/*.jpg > /dev/null

# The recipe (README, "Many machines"), with this machine as the only host.
parallel --sshlogin : --basefile warm.lmx --transferfile {} --return done/{/.}.jpg --cleanup \
  'mkdir -p done && lumenade-cli preset --seed $((1000 + {#} - 1)) {} warm.lmx done/{/.}.jpg' \
  ::: photos/*.jpg 2> parallel.log || { cat parallel.log; exit 1; }

# The README's Slurm mapping: the command of its --wrap, run for each array task in turn.
printf '%s\n' photos/*.jpg > list
wrap='f=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" list); mkdir -p done; lumenade-cli preset --seed $((1000 + SLURM_ARRAY_TASK_ID)) "$f" warm.lmx "done/$(basename "${f%.*}").jpg"'
mv done parallel
for task in $(seq 0 $(($(wc -l < list) - 1))); do
  SLURM_ARRAY_TASK_ID=$task bash -c "$wrap"
done
mv done slurm

failures=0
count=0
for out in batch/*.jpg; do
  count=$((count + 1))
  for recipe in parallel slurm; do
    if ! cmp -s "$out" "$recipe/${out#batch/}"; then
      echo "FAIL: $recipe/${out#batch/} differs from $out (or is missing)"
      failures=$((failures + 1))
    fi
  done
done
[ "$count" = 6 ] || { echo "FAIL: the batch wrote $count outputs, not 6"; failures=$((failures + 1)); }
for recipe in parallel slurm; do
  written=$(find "$recipe" -type f | wc -l)
  [ "$written" = 6 ] || { echo "FAIL: the $recipe recipe wrote $written outputs, not 6"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || exit 1
echo "both recipes' $count outputs equal the batch's bit for bit"
