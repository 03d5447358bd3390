#!/usr/bin/env bash
# Sets up, builds (optimised) and runs every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DKORVELT_TESTS=OFF
export QT_QPA_PLATFORM=offscreen
for bench in build-release/bin/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
