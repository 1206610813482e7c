#!/usr/bin/env bash
# Installs what is missing, builds Lumenade and starts it (with any arguments given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target lumenade
exec build/src/app/lumenade "$@"
