#!/usr/bin/env bash
# The keyboard focus under a real window manager (openbox on Xvfb): the
# panel shows where the focus is, and Tab moves what it shows; a double
# click on View opens the first of two graphs and leaves it open.
#
# usage: focus_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="openbox xprop import compare"
. "$(dirname "$0")/common.sh"

cp "$data/realpic/DISK0571_PAYROLL.PIC" "$work/FIRST.PIC"
cp "$data/realpic/DISK0571_PAYROLL.PIC" "$work/SECOND.PIC"

openbox >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

cd "$work"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

panel=$(wait_window '^Korvelt$')
xdotool windowactivate --sync "$panel" 2>/dev/null || true
sleep 1
import -window root "$work/first.png"
# Dotted lines on the panel: rows with at least 16 black pixels, all on
# every other column, and no black pixel between them.
dotted_rows() {
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  convert "$1" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage txt:- |
    awk -F'[,: ]+' '/#000000/ { black[$2] = black[$2] " " $1 }
      END {
        for (y in black) {
          n = split(black[y], xs, " "); run = 1; best = 1
          for (i = 2; i <= n; ++i) { if (xs[i] == xs[i-1] + 2) { if (++run > best) best = run } else run = 1 }
          if (best >= 16) print y
        }
      }' | wc -l
}
# Select has the focus: its frame has two dotted rows.
[ "$(dotted_rows "$work/first.png")" -ge 2 ] || fail "no dotted focus frame on the panel"
xdotool key Tab
sleep 1
import -window root "$work/second.png"
difference=$(compare -metric AE "$work/first.png" "$work/second.png" null: 2>&1 || true)
[ "${difference%% *}" != "0" ] || fail "Tab changed nothing on the panel"

# Select both graphs, then a double click on View.
press_until '^Korvelt$' alt+s 'Select two or more PIC files'
list=$(wait_window 'Select two or more PIC files')
xdotool windowactivate --sync "$list" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+a Return
panel=$(wait_window '^Korvelt$')
xdotool windowactivate --sync "$panel" 2>/dev/null || true
sleep 0.5
# View stands at 90, 20 dialog units, 35 x 10: its middle, in the system
# font's 8 x 16 base units.
xdotool mousemove --window "$panel" 215 50 click --repeat 2 --delay 80 1
sleep 1.5
[ "$(count_windows '^FIRST\.PIC$')" -eq 1 ] || fail "the double click on View did not leave the first graph open"
viewer=$(wait_window '^FIRST\.PIC$')
xdotool key --window "$viewer" Escape
press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
xdotool key alt+y
expect_exit_zero
