#!/usr/bin/env bash
# The print dialog in a real window (Xvfb, Qt's xcb platform, under
# openbox) proposes the PDF file "KORVELT JOB.pdf" in the folder the program
# was started in, not Qt's own print.pdf in the home folder: a user selects
# two graphs, presses Print, picks "Print to File (PDF)" and takes the file
# as it comes with Enter, and the sheet is written there. The test runs with
# no print server (the PDF file is all the dialog offers) and once more with
# a print server of its own whose default queue the dialog shows first
# (tests/print/with_print_server.sh); no printer of the machine is used.
#
# usage: print_file_test.sh BIN_DIR DATA_DIR
set -euo pipefail

needed="openbox import"
. "$(dirname "$0")/common.sh"

mkdir -p "$work/home" "$work/start"
cp "$data/realpic/DISK0588_DEMO.PIC" "$work/start/DEMO.PIC"
cp "$data/realpic/DISK1988_LINEAR.PIC" "$work/start/LINEAR.PIC"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

openbox >"$work/openbox.log" 2>&1 &
manager=$!
sleep 0.5

cd "$work/start"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

panel=$(wait_window '^Korvelt$')
xdotool windowfocus --sync "$panel" 2>/dev/null || true
sleep 0.3
xdotool key alt+s
list=$(wait_window 'Select two or more PIC files')
xdotool windowfocus --sync "$list" 2>/dev/null || true
sleep 0.3
xdotool mousemove --window "$list" 40 22 click 1
sleep 0.2
xdotool key shift+Down
sleep 0.2
xdotool key Return

press_until '^Korvelt$' alt+p '^Print$'
dialog=$(wait_window '^Print$')
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.5
# The printer's name field, and its last entry, the PDF file.
xdotool key alt+n
sleep 0.3
xdotool key End
sleep 0.5
xdotool key Return

sheet="$work/start/KORVELT JOB.pdf"
for _ in $(seq 100); do
  [ -s "$sheet" ] && break
  sleep 0.1
done
[ -e "$work/home/print.pdf" ] && fail "the sheet went to print.pdf in the home folder"
[ -s "$sheet" ] || fail "no 'KORVELT JOB.pdf' in the start folder: $(find "$work" -name '*.pdf')"
head -c 5 "$sheet" | grep -q '%PDF-' || fail "'KORVELT JOB.pdf' is no PDF file"

panel=$(wait_window '^Korvelt$')
xdotool windowfocus --sync "$panel" 2>/dev/null || true
sleep 0.3
xdotool key alt+q
wait_window '^Korvelt ZQH 09/94$' >/dev/null
sleep 0.3
xdotool key alt+y
expect_exit_zero
echo "print_file_test: passed"
