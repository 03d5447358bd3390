#!/usr/bin/env bash
# What a screen reader hears: the program in a real window on a private
# session bus with its own accessibility bus, read over AT-SPI as Orca
# reads it. The main window is a frame and the panel a dialog, its radio
# buttons are radio buttons, its push buttons push buttons named by their
# text, the editor field is named by its caption, and the focused control
# is reported; then Quit, Yes ends the program with 0.
#
# usage: accessibility_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="dbus-launch /usr/bin/python3"
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/common.sh"
launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ] || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "accessibility_test: at-spi2-core or python3-pyatspi is not installed; skipped"
  exit 77
fi

# Nothing of the machine's own desktop session or settings takes part.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime" GSETTINGS_BACKEND=memory
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset AT_SPI_BUS_ADDRESS
eval "$(dbus-launch --sh-syntax)"
bus=$DBUS_SESSION_BUS_PID
bus_launcher=""
stop_buses() {
  [ -n "$bus_launcher" ] && kill "$bus_launcher" 2>/dev/null || true
  kill "$bus" 2>/dev/null || true
  cleanup
}
trap stop_buses EXIT
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
bus_launcher=$!

cd "$work"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!
panel=$(wait_window '^Korvelt$')
xdotool windowfocus --sync "$panel" 2>/dev/null || true
sleep 1

if ! /usr/bin/python3 "$here/accessibility_check.py" >"$work/heard.txt" 2>"$work/tree.txt"; then
  cat "$work/tree.txt" >&2
  fail "$(cat "$work/heard.txt")"
fi

press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
press '^Korvelt ZQH 09/94$' alt+y
expect_exit_zero
echo "accessibility_test: passed"
