# What the real-window tests share: a working folder, an X server of their
# own (Xvfb), a failure that leaves a screenshot, the wait for a window and
# keys pressed in one. Sourced with BIN_DIR and DATA_DIR as $1 and $2; the
# caller names the tools it needs beyond Xvfb and xdotool in $needed.

bin=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
for tool in Xvfb xdotool ${needed:-}; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$(basename "$0" .sh): $tool is not installed; skipped"
    exit 77
  fi
done

work=$(mktemp -d /tmp/korvelt-xwindow-XXXXXX)
program=""
server=""
manager=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/xwindow/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
if ! start_xvfb "$work"; then
  server=${xvfb_pid:-}
  echo "$(basename "$0" .sh): no X server" >&2
  exit 1
fi
server=$xvfb_pid
export DISPLAY=$xvfb_display

fail() {
  echo "$(basename "$0" .sh): $*" >&2
  kill -0 "$server" 2>/dev/null || echo "$(basename "$0" .sh): the X server on $DISPLAY has ended" >&2
  # What the programs under test wrote, which tells why one of them ended.
  local log
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "== $(basename "$log")"; tail -n 40 "$log"; } >&2
  done
  import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "/tmp/$(basename "$0" .sh)-failure.png"
  exit 1
}

# Waits for a window whose name matches the pattern and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window named '$1'"
  echo "$id"
}

# Presses a key in the window named by the pattern.
press() {
  local id
  id=$(wait_window "$1")
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.3
  xdotool key "$2"
}

# Presses a key in the window named by the first pattern until a window
# named by the second shows: a window that has only just appeared may not
# take its first key yet.
press_until() {
  local id
  for _ in $(seq 5); do
    id=$(wait_window "$1")
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    sleep 0.3
    xdotool key "$2"
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name "$3" >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  done
  fail "no window named '$3' after $2"
}

# How many windows whose name matches the pattern are on the screen.
count_windows() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l
}

# Waits for the program to end and checks that it ended with 0.
expect_exit_zero() {
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then fail "the program did not end after Quit, Yes"; fi
  local status=0
  wait "$program" || status=$?
  program=""
  [ "$status" -eq 0 ] || fail "exit code $status"
}
