#!/usr/bin/env bash
# Activating the main window under a real window manager (openbox on Xvfb)
# gives the keyboard to the window that holds it: the control panel while it
# is up, the viewer during View, which stays above the main window.
#
# usage: activation_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="openbox xprop"
. "$(dirname "$0")/common.sh"

cp "$data/realpic/DISK0571_PAYROLL.PIC" "$work/GRAPH.PIC"

openbox >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }

# Waits until the active window's name matches the pattern.
expect_active() {
  for _ in $(seq 30); do
    active_name | grep -q "$1" && return 0
    sleep 0.1
  done
  fail "$2: the active window is '$(active_name)'"
}

cd "$work"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

panel=$(wait_window '^Korvelt$')
main=$(wait_window 'Kb free memory')
sleep 0.5

# The window manager activates the main window (as Alt+Tab does): the
# panel gets the keyboard back.
xdotool windowactivate "$main" 2>/dev/null || true
expect_active '^Korvelt$' "after activating the main window"
# A click on the main window beside the panel does the same.
xdotool mousemove 5 600 click 1
expect_active '^Korvelt$' "after a click on the main window"
# Minimised, the panel takes the program with it; brought back (as Alt+Tab
# does), the panel has the keyboard again.
xdotool windowminimize "$panel" 2>/dev/null || true
sleep 0.5
xdotool windowactivate "$main" 2>/dev/null || true
expect_active '^Korvelt$' "after minimising the panel and activating the program"
# And the keys go to the panel: Alt+S opens Select.
xdotool key alt+s
list=$(wait_window 'Select two or more PIC files')
xdotool windowactivate --sync "$list" 2>/dev/null || true
sleep 0.3
xdotool mousemove --window "$list" 40 22 click 1
sleep 0.2
xdotool key Return

panel=$(wait_window '^Korvelt$')
xdotool windowactivate --sync "$panel" 2>/dev/null || true
sleep 0.3
xdotool key alt+v
viewer=$(wait_window '^GRAPH\.PIC$')
sleep 0.5
xdotool key alt+Tab
sleep 0.5
expect_active '^GRAPH\.PIC$' "after Alt+Tab during View"
xdotool windowactivate "$main" 2>/dev/null || true
expect_active '^GRAPH\.PIC$' "after activating the main window during View"
# The viewer stands above the main window.
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' || true)
main_at=$(echo "$stacking" | grep -n -i "$(printf '0x%x' "$main")" | cut -d: -f1 | tail -n 1)
viewer_at=$(echo "$stacking" | grep -n -i "$(printf '0x%x' "$viewer")" | cut -d: -f1 | tail -n 1)
[ -n "$main_at" ] && [ -n "$viewer_at" ] && [ "$viewer_at" -gt "$main_at" ] ||
  fail "the viewer is not above the main window (stacking: $(echo $stacking))"
xdotool key --window "$viewer" Escape

press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
xdotool key alt+y
expect_exit_zero
