# The window back-end under a virtual X server: the 640x200 pixels shown exactly, scaled to
# 640x480 and letterboxed in a window of another shape; Shift alone ends the key wait;
# a termination request closes the window; with no window system the program says so
# before the run. Skipped only by a build without window support.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

no_display_status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
  timeout 120 "$QM_BIN" --window < /dev/null \
  > "$QM_DIR/no_display.out" 2> "$QM_DIR/no_display.err" || no_display_status=$?
if grep -qF "built without window support" "$QM_DIR/no_display.err"; then
  qm_expect_equal "status without window support" 1 "$no_display_status"
  echo "skipped: this build has no window support"
  qm_finish
  exit
fi
qm_expect_equal "no window system: exit status" 1 "$no_display_status"
qm_expect "no window system: the program's own message" \
  grep -q "^quillmere: cannot open a window: " "$QM_DIR/no_display.err"
# and only that: no window system library's own complaint (about XDG_RUNTIME_DIR) before it
qm_expect_equal "no window system: one line on standard error" 1 \
  "$(wc -l < "$QM_DIR/no_display.err")"
qm_expect_equal "no window system: no run" "" "$(cat "$QM_DIR/no_display.out")"

for tool in Xvfb xdotool xwd; do
  if ! command -v "$tool" > /dev/null; then
    echo "these tests need $tool" >&2
    exit 1
  fi
done

# The X tools are given 30 s each (they wait for the server alone, never for a person:
# each is given a window id that was checked to be there).
source "$(dirname "$0")/xvfb.bash"
trap 'xvfb_stop; qm_cleanup' EXIT
qm_require "the virtual X server tells its display" xvfb_start "$QM_DIR" 1024x768x24

# picture_written LIMIT: waits until the run has written its picture (just before its key
# wait); false after LIMIT seconds, or as soon as the program has ended without it.
picture_written() {
  local limit=$1 start=$SECONDS
  until [ -e "$run_dir/out.png" ]; do
    if ! kill -0 "$program_pid" 2> /dev/null; then
      echo "--- the program ended without writing its picture; its standard error:" >&2
      cat "$run_dir/err" >&2
      return 1
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- no picture after $limit s" >&2
      return 1
    fi
    sleep 0.1
  done
}

# window_start RUN: the program in a window, standard output to RUN/out.txt; then waits
# until the run reaches its key wait, with its window open (the test ends when it does not).
window_start() {
  run_dir="$QM_DIR/$1"
  mkdir -p "$run_dir"
  "$QM_BIN" --window --picture "$run_dir/out.png" < /dev/null > "$run_dir/out.txt" \
    2> "$run_dir/err" &
  program_pid=$!
  qm_require "$1: the run reaches its key wait (picture written)" picture_written 120
  sleep 0.5  # a few frames at the display rate
  window_id=$(timeout 30 xdotool search --name '^Quillmere$' | head -n 1)
  qm_require "$1: the window is open at the key wait" test -n "$window_id"
}

# not_mapped PATTERN: no file whose path matches PATTERN (grep -E) is mapped by the program.
not_mapped() { ! awk '{print $6}' "/proc/$program_pid/maps" | grep -qE "$1"; }

# window_wait_exit SECONDS: sets program_status to the program's exit status, or to
# "running" after SECONDS. (Not in a subshell: only this shell can wait for the program.)
window_wait_exit() {
  local limit=$1 start=$SECONDS
  program_status=running
  while kill -0 "$program_pid" 2> /dev/null; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then return; fi
    sleep 0.1
  done
  program_status=0
  wait "$program_pid" || program_status=$?
}

# The window's contents as an X window dump, read back pixel by pixel.
take_shot() { timeout 30 xwd -id "$window_id" -silent > "$QM_DIR/shot.xwd"; }
xwd_field() { od -An -tu4 --endian=big -j $((4 * $1)) -N4 "$QM_DIR/shot.xwd" | tr -d ' '; }
# shot_pixel X Y: "white", "black" or the pixel's bytes (32 bits a pixel, 24-bit colour).
shot_pixel() {
  local header ncolours line
  header=$(xwd_field 0)
  ncolours=$(xwd_field 19)
  line=$(xwd_field 12)
  local bytes
  bytes=$(od -An -tx1 -j $((header + ncolours * 12 + $2 * line + $1 * 4)) -N4 "$QM_DIR/shot.xwd" |
    tr -d ' \n')
  case $bytes in
    ffffff??) echo white ;;  # the colour bytes first (least significant first)
    ??ffffff) echo white ;;
    000000??) echo black ;;
    ??000000) echo black ;;
    *) echo "$bytes" ;;
  esac
}

# The run redirected: its screen holds the frame alone (the text went to the file). In the
# final picture the frame's top line is pixel row 25 and its bottom row 199, its sides
# columns 0 and 639; pixel row Y is shown on the window rows whose middles fall within
# 2.4 Y and 2.4 (Y + 1): row 25 on rows 60 and 61, row 24 on 58 and 59.
window_start shown
# No OpenGL driver for a 640x200 picture: the system's software one starts a thread per
# core, with data races of its own that a sanitizer run would end the program for.
qm_expect "no OpenGL driver loaded (/proc/PID/maps)" \
  not_mapped '/dri/|_dri\.so|llvmpipe|swrast|libLLVM|libGLX|libEGL'
size=$(timeout 30 xwininfo -id "$window_id" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
qm_expect_equal "the window's size" 640x480 "$size"
take_shot
# Each: window x, window y, expected colour, what it shows.
while read -r x y colour what; do
  qm_expect_equal "640x480: $what ($x,$y)" "$colour" "$(shot_pixel "$x" "$y")"
done << 'TABLE'
320  58 black above_the_frame_(row_24)
320  60 white frame_top_line_(row_25),_first_window_row
  5  61 white frame_top_line_(row_25),_last_window_row
320  63 black inside_the_frame_(row_26)
  0 241 white left_side_(column_0)
  1 241 black inside_the_left_side_(column_1)
639 241 white right_side_(column_639)
638 241 black inside_the_right_side_(column_638)
320 478 white frame_bottom_line_(row_199)
TABLE

# Wider than 4:3: the full height, black bars left and right of a 640x480 picture.
# shot_shows LIMIT X Y COLOUR: takes shots until pixel (X,Y) has COLOUR; false after LIMIT s.
shot_shows() {
  local start=$SECONDS
  until take_shot && [ "$(shot_pixel "$2" "$3")" = "$4" ]; do
    [ $((SECONDS - start)) -lt "$1" ] || return 1
    sleep 0.1
  done
}

timeout 30 xdotool windowsize "$window_id" 800 480
qm_expect "800x480: a frame of the new size within 30 s" shot_shows 30 80 241 white
while read -r x y colour what; do
  qm_expect_equal "800x480: $what ($x,$y)" "$colour" "$(shot_pixel "$x" "$y")"
done << 'TABLE'
 79 241 black bar_left_of_the_picture
 80 241 white left_side_(column_0)
719 241 white right_side_(column_639)
720 241 black bar_right_of_the_picture
400  60 white frame_top_line_(row_25)
TABLE

sleep 1
timeout 30 xdotool mousemove --window "$window_id" 100 100 click 1
window_wait_exit 1
qm_expect_equal "neither time nor a click ends the key wait" running "$program_status"
timeout 30 xdotool key shift
window_wait_exit 30
qm_expect_equal "Shift alone ends the key wait: exit status" 0 "$program_status"
qm_expect_equal "the window closed" "" "$(timeout 30 xdotool search --name '^Quillmere$')"
qm_expect_equal "nothing on standard error" "" "$(cat "$run_dir/err")"
qm_expect "the text went to standard output" grep -qa "^Result: " "$run_dir/out.txt"
qm_expect "no escape sequence in the text" test "$(grep -c $'\e' "$run_dir/out.txt")" -eq 0

# A termination request (as closing the window makes) at the key wait.
window_start terminated
kill -TERM "$program_pid"
window_wait_exit 30
qm_expect_equal "SIGTERM: exit status 143" 143 "$program_status"
qm_expect_equal "SIGTERM: the window closed" "" "$(timeout 30 xdotool search --name '^Quillmere$')"

# The window destroyed by another program at the key wait: ended as a closed window is, with
# the program's own message and no window system library's.
window_start destroyed
timeout 30 xdotool windowclose "$window_id"
window_wait_exit 30
qm_expect_equal "destroyed from outside: exit status 143" 143 "$program_status"
qm_expect_equal "destroyed from outside: the program's own message" \
  "quillmere: the window is gone (destroyed by another program)" "$(cat "$run_dir/err")"

# An X display where no server answers: the message names it and what the system said. The
# display: one with no socket, in the file system or the abstract namespace.
for number in $(seq 6900 6999); do
  socket=/tmp/.X11-unix/X$number
  [ -e "$socket" ] || grep -qF "@$socket" /proc/net/unix || break
done
status=0
DISPLAY=:$number timeout 120 "$QM_BIN" --window < /dev/null > "$QM_DIR/no_server.out" \
  2> "$QM_DIR/no_server.err" || status=$?
qm_expect_equal "no server at the X display: exit status" 1 "$status"
qm_expect_equal "no server at the X display: the message names it and why" \
  "quillmere: cannot open a window: cannot open the X display :$number: no server answers at $socket (No such file or directory)" \
  "$(cat "$QM_DIR/no_server.err")"

qm_finish
