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

# Every report of every process (the tests, and the programs they start) is
# written to a file of its own in the reports folder, so that none is lost in
# a child's output; any file there fails the run. Leak reports are left out:
# Qt and fontconfig keep caches until exit.
reports=$PWD/build-sanitize/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0:log_path=$reports/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan
scripts/build.sh build-sanitize -DKORVELT_SANITIZE=ON -DKORVELT_BENCH=OFF -DKORVELT_XWINDOW_TEST=ON
status=0
(cd build-sanitize && ctest --output-on-failure -j"$jobs") || status=1
if [ -n "$(ls -A "$reports")" ]; then
  echo "Sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit $status
