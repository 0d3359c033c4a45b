# Pictures in kitty, which shows the images of its own graphics protocol and no sixel,
# under a virtual X server (OpenGL in software). The window's pixels, captured, are the
# program's picture scaled 1x2 and centred: at the final key wait against the --picture
# file, in the middle of a run against the video memory of that moment (a test build that
# holds still), and after a change of the window's size; stopped, the user's screen is
# there without the picture, and continued the picture is back; at the end, and after a
# termination request, the images are deleted and the terminal given back as it was.
#
# kitty with a 12-point font (DejaVu Sans Mono): 80x25 cells of 10x19 pixels, no border,
# so the text area is 800x475 at 0,0 of the window. The 640x400 picture is centred at
# (800 - 640) / 2, (475 - 400) / 2 = 80,37, whose cells end at row 23 of 25. At 100x30
# cells (1000x570) it is at 180,85; at 130x57 (1300x1083), 2x5 at 10,41.
bin_dir=$1
source "$(dirname "$0")/pictures_lib.bash"
pictures_setup kitty

# start_kitty NAME COMMAND [FLAG_FILE [COLUMNS ROWS]]: a fresh kitty of 80x25 cells (or
# COLUMNSxROWS) running COMMAND, with RUN/FLAG_FILE made first; sets run and window_id. Its
# settings are its defaults (no user configuration), its caches in the test's own directory.
start_kitty() {
  mkdir -p "$work/$1/config" "$work/$1/cache"
  start_terminal "$1" "${3:-}" env XDG_CONFIG_HOME="$work/$1/config" \
    XDG_CACHE_HOME="$work/$1/cache" kitty --config NONE -o font_size=12 \
    -o initial_window_width="${4:-80}c" -o initial_window_height="${5:-25}c" \
    -o remember_window_size=no \
    -o background=#000000 -o foreground=#ffffff -o cursor_blink_interval=0 \
    bash "$work/wrapper.bash" "$work/$1" "$2"
}

expect_picture() { expect_picture_at "$1" "$2" "$3" "$4" 1 2 0 0 "$5" "$6"; }
expect_blank() { expect_blank_at "$1" 0 0 800 475 10 19; }

# The cells this test's places assume: what kitty tells the program of its window.
cell_size_is_assumed() {
  local size
  size=$(python3 -c 'import fcntl, struct, sys, termios
rows, columns, width, height = struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8)))
print(f"{columns}x{rows} {width}x{height}")' < "$1")
  expect_equal "kitty's window: 80x25 cells in 800x475 pixels" "80x25 800x475" "$size"
}

# --- The final screen; stopped and continued; the terminal given back.
start_kitty final "echo \$\$ > '$work/final/pid'; tty > '$work/final/tty'; exec '$program' --picture '$work/final/final.png' --record '$work/final/record'"
if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
  cell_size_is_assumed "$(cat "$run/tty")"
  expect_picture "final key wait: the --picture, 1x2 at 80,37" "$run/final.png" 80 37 800 475
  kill -TSTP "$(cat "$run/pid")"
  expect_blank "stopped: the user's screen, the picture gone"
  kill -CONT "$(cat "$run/pid")"
  expect_picture "continued: the picture again" "$run/final.png" 80 37 800 475
  type_until_end x x
  expect_given_back "final" "$typed"
  expect_blank "after the end: the images deleted, the screen blank"
  expect_equal "the record: pictures, by the kitty protocol" "pictures kitty" \
    "$(jq -r '.display + " " + .protocol' "$run/record" 2> /dev/null)"
else
  fail "final: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
fi

# --- A window large enough for 2x5: 130x57 cells, 1300x1083 pixels. The 1280x1000 picture
# is centred at 10,41; its cells end at row 55 of 57.
start_kitty large "exec '$program' --picture '$work/large/final.png'" "" 130 57
if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
  expect_picture_at "130x57 cells: the --picture, 2x5 at 10,41" "$run/final.png" 10 41 2 5 \
    0 0 1300 1083
  type_until_end x x
  expect_given_back "130x57 cells" "$typed"
else
  fail "130x57 cells: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
fi

# --- A termination request at the key wait: the images deleted, the terminal given back.
expect_terminated_at_key_wait start_kitty 80 37 800 475

# --- A termination request during the run, whatever the display thread is sending then
# (a frame's image may be cut off in the middle of its chunks): the images deleted, the
# terminal given back, nothing left for the shell.
# The request goes once the window shows something: the terminal has been asked (a request
# while its replies are on their way would leave them in the input).
start_kitty midrun "echo \$\$ > '$work/midrun/pid'; exec '$program'"
start=$SECONDS
while shot && "$compare" --blank "$run/shot.xwd" 0 0 800 475 10 19 > /dev/null; do
  [ $((SECONDS - start)) -lt 100 ] || break
  sleep 0.02
done
expect_terminated "SIGTERM during the run" "$(cat "$run/pid")"

# --- A frame cut off in the middle of an image's chunks, then what the program sends on its
# way out: kitty reads escape sequences as before, rather than take everything after the
# cut for the rest of the image (tests/fixtures/kitty_cut_off.cpp).
start_kitty cutoff "exec '$bin_dir/tests/kitty_cut_off' 20000"
if wait_for_file "$run/status" 100 "the cut-off test to end"; then
  expect_equal "a frame cut off in an image, then the way out: kitty reads on" 0 \
    "$(cat "$run/status")"
  expect_equal "a frame cut off in an image: the terminal mode as before" \
    "$(cat "$run/stty.before")" "$(cat "$run/stty.after")"
else
  fail "a frame cut off in an image: the test did not end"
fi

# --- Mid-run against the video memory of that moment, then a change of size.
resize_kitty() { xdotool windowsize "$window_id" 1000 570 || fail "xdotool windowsize"; }
expect_mid_run_and_resized start_kitty resize_kitty 80 37 800 475 180 85 1000 570

finish
