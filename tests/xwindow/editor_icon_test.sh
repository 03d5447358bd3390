#!/usr/bin/env bash
# The bundled editor on a real X server carries the program's icon, not the
# window manager's generic one: its window has an icon of its own.
#
# usage: editor_icon_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="xprop"
. "$(dirname "$0")/common.sh"

printf 'a listing\r\n' >"$work/PIC.PRN"
cd "$work"
QT_QPA_PLATFORM=xcb "$bin/write" PIC.PRN >"$work/write.log" 2>&1 &
program=$!
editor=$(wait_window 'PIC\.PRN')
sleep 0.3
icon=$(xprop -id "$editor" _NET_WM_ICON 2>/dev/null | head -c 200 || true)
case "$icon" in *"_NET_WM_ICON(CARDINAL)"*) ;; *) fail "the editor has no icon of its own: $icon" ;; esac
