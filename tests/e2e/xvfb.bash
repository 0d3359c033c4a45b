# A virtual X server for the window and picture tests, sourced by them.
#
# xvfb_start DIR GEOMETRY: starts Xvfb with one screen of GEOMETRY (WxHxDEPTH) on a free display
# number, which it tells on descriptor 3, and exports DISPLAY for it; its log is DIR/xvfb.log
# and its pid xvfb_pid, for the caller's clean-up. Waits at most 60 s for the display number;
# then says what it waited for and returns 1. The server finds the number itself: the first
# whose socket it can bind, which no other server then can, so that tests started at once
# (ctest -j) each get one of their own.
xvfb_pid=
xvfb_start() {
  local dir=$1 geometry=$2 start=$SECONDS
  # -noreset: a server resets when its last client leaves, and a client that comes during
  # the reset (the next terminal of a test, started as the last one ends) is refused.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3> "$dir/display" \
    2> "$dir/xvfb.log" &
  xvfb_pid=$!
  until [ -s "$dir/display" ]; do
    if [ $((SECONDS - start)) -ge 60 ] || ! kill -0 "$xvfb_pid" 2> /dev/null; then
      echo "--- the virtual X server told no display number within $((SECONDS - start)) s; its log:" >&2
      cat "$dir/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$dir/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# xvfb_stop: ends the server, if one was started.
xvfb_stop() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2> /dev/null
  wait "$xvfb_pid" 2> /dev/null
  xvfb_pid=
}
