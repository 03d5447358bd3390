# An X server of the test's own: Xvfb picks a display that is free and
# tells its number when it is ready, so that two tests never share one and
# a test never drives a server that was there before it. Sourced; defines
# start_xvfb FOLDER, which sets xvfb_pid and xvfb_display (":N"), or says
# why and returns 1 when the server did not start.
start_xvfb() {
  local folder=$1 number=""
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/xvfb.display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    number=$(head -n 1 "$folder/xvfb.display" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  xvfb_display=:$number
  if ! DISPLAY=$xvfb_display xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "Xvfb on $xvfb_display does not answer" >&2
    return 1
  fi
}
