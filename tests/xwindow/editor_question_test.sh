#!/usr/bin/env bash
# The program in a real window, started in a folder whose settings file
# names the shell as the editor, spelt with a letter that the panel's
# upper-case field turns into another ("ſh" shows as "SH"), beside a graph
# whose text is a line of shell. Pic2Prn must ask before it starts the
# program; No starts nothing, and Quit, Yes ends the program with 0.
#
# usage: editor_question_test.sh BIN_DIR DATA_DIR
set -euo pipefail

. "$(dirname "$0")/common.sh"

folder="$work/folder"
mkdir "$folder"
cp "$data/hostile/shell_lines.pic" "$folder/GRAPH.PIC"
printf '\305\277h,Editor\r\r\n' >"$folder/KORVELT.SET"
# No earlier yes of the user's own can answer for this run.
export XDG_CONFIG_HOME="$work/config"

cd "$folder"
QT_QPA_PLATFORM=xcb "$bin/korvelt" >"$work/korvelt.log" 2>&1 &
program=$!

press_until '^Korvelt$' alt+s 'Select two or more PIC files'
list=$(wait_window 'Select two or more PIC files')
xdotool windowfocus --sync "$list" 2>/dev/null || true
sleep 0.3
xdotool mousemove --window "$list" 40 22 click 1
sleep 0.2
xdotool key Return

press_until '^Korvelt$' alt+i '^WARNING$'
press '^WARNING$' alt+n
sleep 1
[ ! -e "$folder/SHELL_RAN" ] || fail "the shell ran the graph's line without the user's yes"
[ -f "$folder/PIC.PRN" ] || fail "no listing PIC.PRN"
[ ! -e "$work/config/korvelt/trusted-editors" ] || fail "a No was remembered as a yes"

press_until '^Korvelt$' alt+q '^Korvelt ZQH 09/94$'
press '^Korvelt ZQH 09/94$' alt+y
expect_exit_zero
[ ! -e "$folder/SHELL_RAN" ] || fail "the shell ran the graph's line"
echo "editor_question_test: passed"
