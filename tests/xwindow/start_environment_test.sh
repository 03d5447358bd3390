#!/usr/bin/env bash
# The program started where the environment lacks what a desktop gives: a
# DISPLAY with no X server behind it (as over ssh) ends the program with
# its own one-line message and exit status 1, not Qt's abort; with no
# session bus the program runs, and when it has ended no process that it
# started is left (D-Bus would start a bus of its own for the display).
#
# usage: start_environment_test.sh BIN_DIR DATA_DIR
set -euo pipefail

. "$(dirname "$0")/common.sh"

# ---- A display with no server --------------------------------------------
number=60999
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number - 1)); done
for platform in "" xcb; do
  status=0
  (cd "$work" && env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE QT_QPA_PLATFORM=$platform DISPLAY=:$number \
    "$bin/korvelt" >"$work/stdout" 2>"$work/stderr") || status=$?
  [ "$status" -eq 1 ] || fail "with DISPLAY=:$number and no server (platform '$platform') the exit status is $status, not 1"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "the program says more than one line: $(cat "$work/stderr")"
  grep -q "^korvelt: cannot open the display (.*:$number.*); use pictool for work without a window$" "$work/stderr" ||
    fail "the program does not say that it cannot open the display: $(cat "$work/stderr")"
  [ ! -s "$work/stdout" ] || fail "the program wrote to standard output: $(cat "$work/stdout")"
done

# ---- No session bus --------------------------------------------------------
# Every process that the program starts inherits this mark in its
# environment; none may carry it once the program has ended.
mark=KORVELT_START_TEST=$$-$RANDOM
mkdir -m 0700 "$work/runtime"
marked() {
  local file
  for file in /proc/[0-9]*/environ; do
    if tr '\0' '\n' <"$file" 2>/dev/null | grep -qx "$mark"; then
      local pid=${file#/proc/}
      pid=${pid%/environ}
      echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    fi
  done
}
cd "$work"
env -u DBUS_SESSION_BUS_ADDRESS "$mark" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$bin/korvelt" \
  >"$work/korvelt.log" 2>&1 &
program=$!
panel=$(wait_window '^Korvelt$')
xdotool windowfocus --sync "$panel" 2>/dev/null || true
sleep 0.3
xdotool key alt+q
wait_window '^Korvelt ZQH 09/94$' >/dev/null
sleep 0.3
xdotool key alt+y
expect_exit_zero
left=""
for _ in $(seq 20); do
  left=$(marked)
  [ -z "$left" ] && break
  sleep 0.1
done
if [ -n "$left" ]; then
  # Ended here, by their process ids, so that they do not outlive the test.
  while read -r pid _; do kill "$pid" 2>/dev/null || true; done <<<"$left"
  fail "processes the program started are left after it ended: $left"
fi
echo "start_environment_test: passed"
