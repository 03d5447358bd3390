#!/usr/bin/env bash
# The viewer draws a graph straight on the window's surface, the pixels that
# the X server is given: started as a file manager starts it (`korvelt
# GRAPH.PIC`, on Xvfb with Qt's xcb platform), it must show, pixel for
# pixel, what pictool draws of the graph at the window's size; and again
# after another window has covered it and gone, when the X server asks the
# window to draw the uncovered part anew. With "openbox" as the third
# argument it runs under that window manager, which sizes the main window
# only after the viewer has come up: the graph still takes its scale from
# the viewer's own size, and its font from the main window's.
#
# usage: viewer_surface_test.sh BIN_DIR DATA_DIR [openbox]
set -euo pipefail

manager_name=${3:-}
needed="xmessage import compare ${manager_name:+$manager_name xprop}"
. "$(dirname "$0")/common.sh"

if [ -n "$manager_name" ]; then
  "$manager_name" >"$work/$manager_name.log" 2>&1 &
  manager=$!
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
fi

cp "$data/realpic/DISK1988_DIFFAFT.PIC" "$work/GRAPH.PIC"

# How many pixels of the viewer's client area differ from pictool's drawing;
# $1 names the screenshot.
differing_pixels() {
  import -window root "$work/$1.png"
  convert "$work/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/$1_client.png"
  compare -metric AE "$work/$1_client.png" "$work/expected.png" null: 2>&1 || true
}

# Waits until the viewer shows pictool's drawing exactly; $1 says when.
expect_graph() {
  local differing=""
  for _ in $(seq 30); do
    differing=$(differing_pixels "$1")
    [ "${differing%%.*}" = "0" ] && return 0
    sleep 0.2
  done
  fail "the viewer differs from pictool's drawing in $differing pixels ($1)"
}

cd "$work"
QT_QPA_PLATFORM=xcb "$bin/korvelt" GRAPH.PIC >"$work/korvelt.log" 2>&1 &
program=$!

viewer=$(wait_window '^GRAPH.PIC$')
# The main window's client area, whose width the graph's font is scaled by;
# under a window manager it settles after the viewer has come up.
main_window=$(wait_window 'Kb free memory')
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main_window")"
client="${WIDTH}x${HEIGHT}"
eval "$(xdotool getwindowgeometry --shell "$viewer")"
"$bin/pictool" render GRAPH.PIC "$work/expected.png" --size "${WIDTH}x${HEIGHT}" --client "$client"
expect_graph shown

# Another window over the graph, then gone: the part it covered is drawn
# anew, from what the window had drawn.
xmessage -geometry 600x400+300+300 -name cover "over the graph" >"$work/xmessage.log" 2>&1 &
cover=$!
covered=""
for _ in $(seq 50); do
  covered=$(differing_pixels covered)
  [ "${covered%%.*}" != "0" ] && break
  sleep 0.1
done
[ "${covered%%.*}" != "0" ] || fail "the other window never covered the graph"
kill "$cover"
wait "$cover" 2>/dev/null || true
expect_graph uncovered

echo "viewer_surface_test: passed"
