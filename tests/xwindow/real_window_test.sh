#!/usr/bin/env bash
# The program in a real window: under Xvfb with Qt's xcb platform, a user
# selects two graphs, views them, steps with a click, ends with a key and
# quits with Yes. The viewer's screenshot must show the graph where the file
# draws it: it is compared with pictool's drawing of the same file.
#
# usage: real_window_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="import compare"
. "$(dirname "$0")/common.sh"

cp "$data/realpic/DISK0588_DEMO.PIC" "$work/DEMO.PIC"
cp "$data/realpic/DISK1988_LINEAR.PIC" "$work/LINEAR.PIC"

cd "$work"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

press_until '^Korvelt$' alt+s 'Select two or more PIC files'

list=$(wait_window 'Select two or more PIC files')
xdotool windowfocus --sync "$list" 2>/dev/null || true
sleep 0.3
# The first row, then the second with Shift+Down, as a user extends a
# selection from the keyboard; Enter is OK.
eval "$(xdotool getwindowgeometry --shell "$list")"
xdotool mousemove --window "$list" 40 22 click 1
sleep 0.2
xdotool key shift+Down
sleep 0.2
xdotool key Return

press_until '^Korvelt$' alt+v '^DEMO.PIC$'

viewer=$(wait_window '^DEMO.PIC$')
sleep 1
import -window root "$work/viewer.png"
eval "$(xdotool getwindowgeometry --shell "$viewer")"
"$bin/pictool" render DEMO.PIC "$work/expected.png" --size "${WIDTH}x${HEIGHT}" --client "${WIDTH}x${HEIGHT}"
convert "$work/viewer.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/viewer_client.png"
nonwhite=$(convert "$work/viewer_client.png" -fill black +opaque white -format "%[fx:int(w*h*(1-mean))]" info:)
[ "$nonwhite" -gt 5000 ] || fail "the viewer shows almost nothing ($nonwhite dark pixels)"
differing=$(compare -metric AE -fuzz 10% "$work/viewer_client.png" "$work/expected.png" null: 2>&1 || true)
total=$((WIDTH * HEIGHT))
[ "${differing%%.*}" -lt $((total / 50)) ] || fail "the viewer differs from pictool's drawing in $differing of $total pixels"

# A click shows the second graph, a key ends the sequence.
xdotool mousemove --window "$viewer" 200 200 click 1
wait_window '^LINEAR.PIC$' >/dev/null
second=$(xdotool search --onlyvisible --name '^LINEAR.PIC$' | tail -n 1)
xdotool key x

press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
question=$(wait_window '^Korvelt ZQH 09/94$')
sleep 0.3
xdotool key alt+y

expect_exit_zero
[ -f "$work/KORVELT.SET" ] || fail "no KORVELT.SET written"
echo "real_window_test: passed"
