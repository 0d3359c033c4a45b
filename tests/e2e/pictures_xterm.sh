# Pictures in a real terminal that shows them: xterm as a VT340 (sixel) under a virtual X
# server. The window's pixels, captured, are the program's picture scaled 1x2 and centred:
# at the final key wait against the --picture file, in the middle of a run against the
# video memory of that moment (a test build that holds still), and after a change of the
# window's size. The key that ends the wait stays for the shell, and so do keys typed
# before the start; the terminal is given back as it was.
#
# xterm with the 10x20 font: 80x25 cells of 10x20 pixels inside a 2-pixel border, so the
# text area is 800x500 at 2,2 of the window, and the 640x400 picture is centred at
# 2 + (800 - 640) / 2, 2 + (500 - 400) / 2 = 82,52. At 100x30 cells (1000x600) it is at
# 2 + 180, 2 + 100 = 182,102.
#
# With a border of 30 pixels (-b 30) the window's pixels are 860x560 around the same text
# area, and the picture is at 30 + 80, 30 + 50 = 110,80, at the key wait and in the middle
# of the run, whether the cell size comes from the largest picture (xterm's default, which
# answers no window report) or from the cell size report (CSI 16 t, with window reports
# allowed).
bin_dir=$1
source "$(dirname "$0")/pictures_lib.bash"
pictures_setup xterm

# start_xterm NAME COMMAND [FLAG_FILE [FONT [COLUMNSxROWS [BORDER [OPTION...]]]]]: a fresh
# xterm (the 10x20 font, 80x25 and a border of 2 by default) running COMMAND, with
# RUN/FLAG_FILE made first; sets run and window_id.
start_xterm() {
  local name=$1 command=$2 flag=${3:-} font=${4:-10x20} geometry=${5:-80x25} border=${6:-2}
  shift $(($# < 6 ? $# : 6))
  start_terminal "$name" "$flag" xterm -ti vt340 -fn "$font" -b "$border" \
    -geometry "$geometry+0+0" -fg white -bg black "$@" \
    -e bash "$work/wrapper.bash" "$work/$name" "$command"
}

# expect_picture WHAT PICTURE LEFT TOP AREA_W AREA_H: PICTURE scaled 1x2 at LEFT,TOP, in
# the text area at 2,2.
expect_picture() { expect_picture_at "$1" "$2" "$3" "$4" 1 2 2 2 "$5" "$6"; }

# expect_blank WHAT: the user's screen: blank, the cursor's cell at the top-left.
expect_blank() { expect_blank_at "$1" 2 2 800 500 10 20; }

# --- The final screen; stopped and continued; the terminal given back.
start_xterm final "echo \$\$ > '$work/final/pid'; exec '$program' --picture '$work/final/final.png'"
if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
  expect_picture "final key wait: the --picture, 1x2 at 82,52" "$run/final.png" 82 52 800 500
  kill -TSTP "$(cat "$run/pid")"
  expect_blank "stopped: the user's screen, the picture gone"
  kill -CONT "$(cat "$run/pid")"
  expect_picture "continued: the picture again" "$run/final.png" 82 52 800 500
  type_until_end x x
  expect_given_back "final" "$typed"
  expect_blank "after the end: the picture erased, the screen blank"
else
  fail "final: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
fi

# --- The 9x15 font at 80x30: 720x450. Centred at 40,25 the picture's cells would reach row
# 29 and its last sixel band row 30, the last: it moves up to 40,20, the top of the highest
# place whose cells end (at 420) with room for the band's overhang above the last row (435).
# Neither corner is on a cell boundary (40 = 4 x 9 + 4, 20 = 15 + 5), and a cell is not a
# whole number of sixel bands (15 rows).
start_xterm font9x15 "exec '$program' --picture '$work/font9x15/final.png'" "" 9x15 80x30
if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
  expect_picture "9x15 cells: the --picture, 1x2 at 42,22" "$run/final.png" 42 22 720 450
  type_until_end x x
  expect_given_back "9x15 cells" "$typed"
else
  fail "9x15 cells: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
fi

# --- A termination request at the key wait: the terminal given back all the same.
expect_terminated_at_key_wait start_xterm 82 52 800 500

# --- Mid-run against the video memory of that moment, then a change of size.
resize_xterm() {
  xdotool windowsize --usehints "$window_id" 100 30 ||
    xdotool windowsize "$window_id" 1004 604 || fail "xdotool windowsize"
}
expect_mid_run_and_resized start_xterm resize_xterm 82 52 800 500 182 102 1000 600

# --- A border of 30 pixels: the cell size from the largest picture (xterm's default) or
# from the cell size report; the picture on the rows it replaces in the middle of the run
# and at the key wait.
for reports in "" allowed; do
  options=()
  [ -n "$reports" ] && options=(-xrm 'XTerm*allowWindowOps: true')
  name=border30${reports:+-reports}
  what="-b 30${reports:+, window reports allowed}"
  start_xterm "$name" "exec '$paused' '$work/$name' 150" "" 10x20 80x25 30 "${options[@]}"
  if wait_for_file "$run/paused" 120 "the test build to hold still"; then
    expect_picture_at "$what, mid-run: the video memory, 1x2 at 110,80" "$run/video.bin" \
      110 80 1 2 30 30 800 500
    touch "$run/go"
    if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
      expect_picture_at "$what, final key wait: 1x2 at 110,80" "$run/final.png" 110 80 1 2 \
        30 30 800 500
      type_until_end x x
      expect_given_back "$what" "$typed"
    else
      fail "$what: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
    fi
  else
    fail "$what: the test build did not hold still; standard error: $(cat "$run/err" 2> /dev/null)"
  fi
done

# --- Keys typed before the start: no query is sent past them, and they stay for the shell.
start_xterm typeahead "exec '$program' --picture '$work/typeahead/final.png'" hold-start
type_key a
type_key b
if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
  type_until_end x x
  expect_given_back "keys typed before the start" "ab$typed"
else
  fail "typed before the start: no picture written; standard error: $(cat "$run/err")"
fi

finish
