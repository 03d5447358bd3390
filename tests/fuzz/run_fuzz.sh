#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs them side by side, each
# from its seed corpus in tests/fuzz/corpus/<target>/.
#
#   tests/fuzz/run_fuzz.sh [seconds] [target...]
#
# Each target runs for the given time (600 by default). New inputs are kept
# in build-fuzz/corpus/<target>/, crashes, hangs and leaks in
# build-fuzz/artifacts/<target>/, the log in build-fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_dump fuzz_compiler fuzz_render fuzz_bitmap fuzz_settings fuzz_disk_image)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVELT_FUZZ=ON -DKORVELT_SANITIZE=ON \
  -DKORVELT_TESTS=OFF -DKORVELT_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp
export QT_QPA_PLATFORM=offscreen
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target" build-fuzz/logs
  # Absolute paths: each target works in a directory of its own.
  "build-fuzz/bin/$target" "$root/build-fuzz/corpus/$target" "$root/tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/artifacts/$target/" >"build-fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    result=clean
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/logs/${targets[$i]}.log" | grep -o '[0-9]*$' || true)
  echo "${targets[$i]}: $result, ${runs:-?} executions (build-fuzz/logs/${targets[$i]}.log)"
done
exit $status
