# Sourced by the benchmark scripts: installs what they need, builds lumenade-cli in Release in
# $build and sets $cli to it.
scripts/install-deps.sh --bench
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
cmake --build "$build" --target lumenade-cli -j 2 > /dev/null
cli=$PWD/$build/src/cli/lumenade-cli
