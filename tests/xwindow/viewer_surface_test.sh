#!/usr/bin/env bash
# The viewer draws a graph straight on the window's surface, the pixels that
# the X server is given: started as a file manager starts it (`korvelt
# GRAPH.PIC`, on Xvfb with Qt's xcb platform), it must show, pixel for
# pixel, what pictool draws of the graph at the window's size; and again
# after another window has covered it and gone, when the X server asks the
# window to draw the uncovered part anew. No window manager: it would size
# the main window after the viewer has come up, and the viewer's graph
# then takes its scale from the main window's new size.
#
# usage: viewer_surface_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="xmessage import compare"
. "$(dirname "$0")/common.sh"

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
eval "$(xdotool getwindowgeometry --shell "$viewer")"
"$bin/pictool" render GRAPH.PIC "$work/expected.png" --size "${WIDTH}x${HEIGHT}" --client "${WIDTH}x${HEIGHT}"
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
