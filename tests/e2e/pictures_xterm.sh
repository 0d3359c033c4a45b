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
set -u
export LC_ALL=C.UTF-8

bin_dir=$1
program=${QUILLMERE_E2E_PROGRAM:-$bin_dir/quillmere}
paused=$bin_dir/tests/quillmere_paused
compare=$bin_dir/tests/picture_compare
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
expect_equal() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; }
give_up() { fail "$1"; finish; exit 1; }

for tool in Xvfb xterm xwd xdotool; do
  command -v "$tool" > /dev/null || give_up "these tests need $tool (build.sh installs it)"
done
for file in "$program" "$paused" "$compare"; do
  [ -x "$file" ] || give_up "no program at $file"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-pictures.XXXXXX")
source "$(dirname "$0")/xvfb.bash"
xterm_pid=
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2> /dev/null
  xvfb_stop
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for_file FILE SECONDS WHAT: true once FILE exists; a message and false after SECONDS.
wait_for_file() {
  local file=$1 limit=$2 what=$3 start=$SECONDS
  while [ ! -e "$file" ]; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- waited $limit s for $what ($file)" >&2
      return 1
    fi
    sleep 0.1
  done
}

xvfb_start "$work" 1280x1024x24 || give_up "the virtual X server told no display number"

# The wrapper xterm runs: records the terminal's mode before and after, the window id, the
# exit status and the type-ahead the program left (what the shell would read next). With
# RUN/hold-start, it starts the command only once keys are waiting.
cat > "$work/wrapper.bash" << 'EOF'
#!/bin/bash
run=$1
echo "$WINDOWID" > "$run/windowid.part" && mv "$run/windowid.part" "$run/windowid"
stty -g > "$run/stty.before"
if [ -e "$run/hold-start" ]; then
  stty -icanon  # so that a key without a line end counts as waiting
  for _ in $(seq 600); do read -r -t 0 && break; sleep 0.1; done
  stty "$(cat "$run/stty.before")"
fi
# The shell's report of a command ended by a signal ("Terminated") goes to a file, so that
# the screen shows only what the program left.
{ bash -c "$2" 2> "$run/err"; } 2> "$run/shell_report"
status=$?
stty -g > "$run/stty.after"
stty -icanon min 0 time 5
dd bs=4096 count=1 of="$run/typeahead" 2> /dev/null
stty "$(cat "$run/stty.before")"
echo "$status" > "$run/status.part" && mv "$run/status.part" "$run/status"
exec sleep 900
EOF

# start_xterm NAME COMMAND [FLAG_FILE [FONT [COLUMNSxROWS]]]: a fresh xterm (the 10x20 font,
# 80x25 by default) running COMMAND, with RUN/FLAG_FILE made first; sets run and window_id.
start_xterm() {
  run="$work/$1"
  mkdir -p "$run"
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2> /dev/null && wait "$xterm_pid" 2> /dev/null
  [ -n "${3:-}" ] && touch "$run/$3"
  xterm -ti vt340 -fn "${4:-10x20}" -b 2 -geometry "${5:-80x25}+0+0" -fg white -bg black \
    -e bash "$work/wrapper.bash" "$run" "$2" 2> "$run/xterm.log" &
  xterm_pid=$!
  # A loaded machine may take long to start an xterm; one that has ended will never tell.
  local start=$SECONDS
  until [ -e "$run/windowid" ]; do
    if ! kill -0 "$xterm_pid" 2> /dev/null; then
      cat "$run/xterm.log" >&2
      give_up "xterm ended before it started the command"
    fi
    [ $((SECONDS - start)) -lt 100 ] || give_up "xterm did not start within 100 s"
    sleep 0.1
  done
  window_id=$(cat "$run/windowid")
  [ -n "$window_id" ] || give_up "xterm told no window id"
}

shot() { xwd -id "$window_id" -nobdrs -silent > "$run/shot.xwd"; }

# expect_picture WHAT PICTURE LEFT TOP AREA_W AREA_H: the window shows PICTURE at
# LEFT,TOP, scaled 1x2, within 100 s (xterm draws what it was sent in its own time).
expect_picture() {
  local what=$1 picture=$2 start=$SECONDS
  until shot && "$compare" "$run/shot.xwd" "$picture" "$3" "$4" 1 2 2 2 "$5" "$6" \
    > "$run/compare.out"; do
    if [ $((SECONDS - start)) -ge 100 ]; then
      fail "$what: the window's pixels after 100 s:"
      cat "$run/compare.out"
      return
    fi
    sleep 0.2
  done
  pass "$what"
}

type_key() {
  xdotool mousemove --window "$window_id" 100 100 || fail "xdotool mousemove"
  xdotool key "$1" || fail "xdotool key $1"
}

# type_until_end KEY CHARACTER: types KEY until the program ends (a key typed just before
# the key wait has begun does not end it), at most 20 times, 5 s apart: a key typed again
# while the program is on its way out would reach the shell, and its echo the screen that
# the test then finds not blank. Sets typed to the CHARACTERs that the keys typed.
type_until_end() {
  typed=
  local tries
  for tries in $(seq 20); do
    type_key "$1"
    typed="$typed$2"
    for _ in $(seq 50); do
      [ -e "$run/status" ] && return
      sleep 0.1
    done
  done
}

# expect_given_back WHAT TYPED: the program ended with status 0 and gave the terminal back,
# and the type-ahead it left is TYPED or a beginning of it that holds at least one key of
# type_until_end's: a key typed while the program was already on its way out may come after
# the test has read the type-ahead, and then reaches the shell instead.
expect_given_back() {
  wait_for_file "$run/status" 100 "the program to end" || { fail "$1: no end"; return; }
  expect_equal "$1: exit status" 0 "$(cat "$run/status")"
  expect_equal "$1: terminal mode as before" "$(cat "$run/stty.before")" "$(cat "$run/stty.after")"
  local left
  left=$(cat "$run/typeahead")
  local least=$((${#2} - ${#typed} + 1))
  if [ ${#left} -ge $least ] && [ "${2:0:${#left}}" = "$left" ]; then
    pass "$1: the type-ahead left for the shell"
  else
    fail "$1: the type-ahead left for the shell: expected [$2] or a beginning of it of at least $least keys, got [$left]"
  fi
  expect_equal "$1: nothing on standard error" "" "$(cat "$run/err")"
}

# expect_blank WHAT: the user's screen within 100 s: blank, the cursor's cell at the top-left.
expect_blank() {
  local start=$SECONDS
  until shot && "$compare" --blank "$run/shot.xwd" 2 2 800 500 10 20 > "$run/compare.out"; do
    if [ $((SECONDS - start)) -ge 100 ]; then
      fail "$1: the window's pixels after 100 s:"
      cat "$run/compare.out"
      return
    fi
    sleep 0.2
  done
  pass "$1"
}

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
start_xterm terminated "echo \$\$ > '$work/terminated/pid'; exec '$program' --picture '$work/terminated/final.png'"
if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
  expect_picture "terminated: the picture first" "$run/final.png" 82 52 800 500
  kill -TERM "$(cat "$run/pid")"
  if wait_for_file "$run/status" 100 "the program to end"; then
    expect_equal "SIGTERM: exit status 143" 143 "$(cat "$run/status")"
    expect_equal "SIGTERM: terminal mode as before" "$(cat "$run/stty.before")" \
      "$(cat "$run/stty.after")"
    expect_blank "SIGTERM: the picture erased, the screen blank"
  else
    fail "SIGTERM: the program did not end"
  fi
else
  fail "terminated: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
fi

# --- Mid-run against the video memory of that moment, then a change of size.
start_xterm paused "exec '$paused' '$work/paused' 150"
if wait_for_file "$run/paused" 120 "the test build to hold still"; then
  expect_picture "mid-run: the video memory, 1x2 at 82,52" "$run/video.bin" 82 52 800 500
  xdotool windowsize --usehints "$window_id" 100 30 ||
    xdotool windowsize "$window_id" 1004 604 || fail "xdotool windowsize"
  expect_picture "mid-run, resized to 100x30: 1x2 at 182,102" "$run/video.bin" 182 102 1000 600
  touch "$run/go"
  if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
    expect_picture "resized, final key wait: 1x2 at 182,102" "$run/final.png" 182 102 1000 600
    type_until_end space " "
    expect_given_back "resized" "$typed"
  else
    fail "resized: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
  fi
else
  fail "the test build did not hold still; standard error: $(cat "$run/err" 2> /dev/null)"
fi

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
