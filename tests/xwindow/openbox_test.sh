#!/usr/bin/env bash
# The program under a real window manager (openbox on Xvfb, Qt's xcb
# platform), as a user on a Linux desktop meets it: Select a graph of a long
# name, Pic2Prn, close the editor with Alt+F4, View, a click, Quit, Yes.
# One control panel stands at a time, none over the graph; the viewer is
# named after the whole file name; the frames are those the styles ask for;
# the program ends with 0.
#
# usage: openbox_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="openbox xprop"
. "$(dirname "$0")/common.sh"

long="DISK0571_PAYROLL.PIC"
cp "$data/realpic/DISK0571_PAYROLL.PIC" "$work/$long"

openbox >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

panels() { count_windows '^Korvelt$'; }

# The panel, alone, with the focus: the keys go to it.
one_panel() {
  local panel
  panel=$(wait_window '^Korvelt$')
  sleep 0.5  # a second panel would be up by now
  [ "$(panels)" -eq 1 ] || fail "$(panels) control panels at once ($1)"
  xdotool windowactivate --sync "$panel" 2>/dev/null || true
  sleep 0.3
}

cd "$work"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

one_panel "at the start"
# The frames: the panel cannot be resized or maximized; the main window
# asks for no minimize or maximize box (the MWM functions' bits 0x8, 0x10).
panel=$(wait_window '^Korvelt$')
actions=$(xprop -id "$panel" _NET_WM_ALLOWED_ACTIONS)
case "$actions" in *RESIZE* | *MAXIMIZE*) fail "the panel can be resized or maximized: $actions" ;; esac
main=$(wait_window 'Kb free memory')
functions=$(xprop -id "$main" _MOTIF_WM_HINTS | sed -n 's/.* = \([^,]*\), \([^,]*\),.*/\2/p')
[ -n "$functions" ] && [ $((functions & 0x18)) -eq 0 ] || fail "the main window asks for boxes: $functions"

press_until '^Korvelt$' alt+s 'Select two or more PIC files'
list=$(wait_window 'Select two or more PIC files')
xdotool windowactivate --sync "$list" 2>/dev/null || true
sleep 0.3
xdotool mousemove --window "$list" 40 22 click 1
sleep 0.2
xdotool key Return

one_panel "after Select"
press_until '^Korvelt$' alt+i 'PIC\.PRN'
editor=$(wait_window 'PIC\.PRN')
xdotool windowactivate --sync "$editor" 2>/dev/null || true
sleep 0.5
xdotool key alt+F4
for _ in $(seq 50); do [ "$(count_windows 'PIC\.PRN')" -eq 0 ] && break; sleep 0.1; done
[ "$(count_windows 'PIC\.PRN')" -eq 0 ] || fail "Alt+F4 did not close the editor"

# Back from the editor the panel is asked for once more: still one.
one_panel "after the editor"
press_until '^Korvelt$' alt+v "^$long\$"
viewer=$(wait_window "^$long\$")
sleep 1
[ "$(panels)" -eq 0 ] || fail "a control panel stands over the graph"
xdotool mousemove --window "$viewer" 200 200 click 1

one_panel "after View"
press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
sleep 0.3
[ "$(panels)" -eq 0 ] || fail "a control panel stands beside the quit question"
xdotool key alt+y

expect_exit_zero
[ -f "$work/KORVELT.SET" ] || fail "no KORVELT.SET written"
echo "openbox_test: passed"
