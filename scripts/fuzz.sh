#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while from its seed corpus.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Crash inputs are copied to tests/fixtures/fuzz/<target>/, where the normal test suite
# replays them; commit them with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(invocation preset jpeg png bmp pfm tiff webp heif exif runner)

scripts/install-deps.sh
for p in clang libclang-rt-14-dev libomp-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="${missing:-} $p"
done
if [ -n "${missing:-}" ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq $missing
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMENADE_FUZZ=ON -DLUMENADE_GUI=OFF -DLUMENADE_TESTS=OFF > /dev/null
cmake --build build-fuzz --target $(printf 'fuzz_%s ' "${targets[@]}")

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Leaks inside system libraries are theirs, not findings (the list the sanitized suite uses).
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export OMP_NUM_THREADS=1
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  crashes=build-fuzz/crashes/$t
  rm -rf "$crashes"
  mkdir -p "$corpus" "$crashes"
  echo "== $t: ${seconds}s"
  set +e
  build-fuzz/tests/fuzz/fuzz_$t -max_total_time="$seconds" -max_len=65536 -timeout=20 \
    -rss_limit_mb=4096 -artifact_prefix="$crashes/" -print_final_stats=1 \
    "$corpus" "tests/fuzz/seeds/$t" 2>&1 | tee build-fuzz/$t.log | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
  set -e
  # Crashes, leaks, hangs and memory blow-ups are findings; "slow-unit" files are only reports.
  if compgen -G "$crashes/[clot]*-*" > /dev/null; then
    mkdir -p tests/fixtures/fuzz/$t
    cp "$crashes"/crash-* "$crashes"/leak-* "$crashes"/oom-* "$crashes"/timeout-* \
      tests/fixtures/fuzz/$t/ 2>/dev/null || true
    echo "   finding(s) kept in tests/fixtures/fuzz/$t/"
  fi
done
