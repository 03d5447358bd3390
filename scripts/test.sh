#!/usr/bin/env bash
# Sets up, builds and runs every test: once as built for users, then once
# more under AddressSanitizer and UndefinedBehaviorSanitizer, failing on any
# report. The real-window test runs where Xvfb is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)

scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")

# Leak reports are left out: Qt and fontconfig keep caches until exit.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
scripts/build.sh build-sanitize -DKORVELT_SANITIZE=ON -DKORVELT_BENCH=OFF -DKORVELT_XWINDOW_TEST=OFF
(cd build-sanitize && ctest --output-on-failure -j"$jobs")
