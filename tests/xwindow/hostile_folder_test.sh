#!/usr/bin/env bash
# The program in a real window, started in a hostile folder: the settings
# file is a named pipe that nobody writes, and PIC.PRN is a link planted to
# lead the listing into a file elsewhere. The program must start and never
# wait on the pipe, say that it cannot write its settings, write the
# listing of Pic2Prn as a file of its own in place of the link (the file
# elsewhere keeps its bytes), and end with 0 after Quit, Yes.
#
# usage: hostile_folder_test.sh BIN_DIR DATA_DIR
set -euo pipefail

. "$(dirname "$0")/common.sh"
editor=""
# The editor that Pic2Prn starts goes with the rest.
trap '[ -n "$editor" ] && kill "$editor" 2>/dev/null; cleanup' EXIT

folder="$work/folder"
mkdir "$folder"
cp "$data/realpic/DISK0588_DEMO.PIC" "$folder/DEMO.PIC"
mkfifo "$folder/KORVELT.SET"
printf 'echo the user'"'"'s own line\n' >"$work/profile"
ln -s "$work/profile" "$folder/PIC.PRN"

cd "$folder"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

# The first start cannot write its settings into a pipe that nobody reads.
press '^Korvelt ZQH 09/94$' Return

press_until '^Korvelt$' alt+s 'Select two or more PIC files'
list=$(wait_window 'Select two or more PIC files')
xdotool windowfocus --sync "$list" 2>/dev/null || true
sleep 0.3
xdotool mousemove --window "$list" 40 22 click 1
sleep 0.2
xdotool key Return

press_until '^Korvelt$' alt+i 'PIC.PRN'
window=$(wait_window 'PIC.PRN')
editor=$(xdotool getwindowpid "$window" 2>/dev/null || true)
[ ! -L "$folder/PIC.PRN" ] || fail "PIC.PRN is still the planted link"
[ -f "$folder/PIC.PRN" ] || fail "no listing PIC.PRN"
head -c 64 "$folder/PIC.PRN" | grep -q . || fail "the listing is empty"
[ "$(cat "$work/profile")" = "echo the user's own line" ] || fail "the link's target was written: $(head -c 200 "$work/profile")"
if [ -n "$editor" ]; then
  kill "$editor" 2>/dev/null || true
  editor=""
fi

press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
question=$(wait_window '^Korvelt ZQH 09/94$')
press '^Korvelt ZQH 09/94$' alt+y
# At its end the program again cannot write its settings: a box of the same
# caption once the question has gone.
message=""
for _ in $(seq 100); do
  message=$(xdotool search --onlyvisible --name '^Korvelt ZQH 09/94$' 2>/dev/null | grep -vx "$question" | tail -n 1 || true)
  [ -n "$message" ] && break
  sleep 0.1
done
[ -n "$message" ] || fail "no message that the settings cannot be written at the end"
xdotool windowfocus --sync "$message" 2>/dev/null || true
sleep 0.3
xdotool key Return

expect_exit_zero
[ -p "$folder/KORVELT.SET" ] || fail "the pipe KORVELT.SET was replaced"
echo "hostile_folder_test: passed"
