# Sourced by the benchmark scripts: installs what they need, builds lumenade-cli (and the
# targets in $extra_targets) in Release in $build and sets $cli to the tool.
scripts/install-deps.sh --bench
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMENADE_BENCH=ON > /dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENADE_BENCH=ON > /dev/null
fi
# shellcheck disable=SC2086  # the extra targets are separate words
cmake --build "$build" --target lumenade-cli ${extra_targets:-} -j 2 > /dev/null
cli=$PWD/$build/src/cli/lumenade-cli
