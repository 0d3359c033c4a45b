# Helpers for the tests of pictures in a real terminal under a virtual X server (xterm,
# kitty), sourced by them after they set bin_dir. The terminal runs a wrapper that records
# the terminal's mode before and after, the window id, the exit status and the type-ahead
# the program left (what the shell would read next); with RUN/hold-start, it starts the
# command only once keys are waiting. Every wait is bounded and says what it waited for.
set -u
export LC_ALL=C.UTF-8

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

# pictures_setup TERMINAL: checks the tools and programs, makes the work directory and
# starts the virtual X server.
pictures_setup() {
  local tool file
  for tool in Xvfb "$1" xwd xdotool; do
    command -v "$tool" > /dev/null || give_up "these tests need $tool (build.sh installs it)"
  done
  for file in "$program" "$paused" "$compare"; do
    [ -x "$file" ] || give_up "no program at $file"
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-pictures.XXXXXX")
  source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"
  terminal_pid=
  trap pictures_cleanup EXIT
  xvfb_start "$work" 2000x1200x24 || give_up "the virtual X server told no display number"
  write_wrapper
}

pictures_cleanup() {
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2> /dev/null
  xvfb_stop
  wait 2> /dev/null
  rm -rf "$work"
}

write_wrapper() {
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
}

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

# start_terminal NAME FLAG_FILE COMMAND ARGUMENT...: the terminal COMMAND ARGUMENT... (which
# runs the wrapper: "$work/wrapper.bash" "$run" and the program's command line are its
# last arguments, given by the caller), with RUN/FLAG_FILE made first when FLAG_FILE is not
# empty; sets terminal_pid and window_id once the wrapper tells the window id. A loaded
# machine may take long to start a terminal (kitty's OpenGL in software, above all).
start_terminal() {
  run="$work/$1"
  mkdir -p "$run"
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2> /dev/null && wait "$terminal_pid" 2> /dev/null
  [ -n "$2" ] && touch "$run/$2"
  shift 2
  "$@" 2> "$run/terminal.log" &
  terminal_pid=$!
  local start=$SECONDS
  until [ -e "$run/windowid" ]; do
    if ! kill -0 "$terminal_pid" 2> /dev/null; then
      cat "$run/terminal.log" >&2
      give_up "the terminal ended before it started the command"
    fi
    [ $((SECONDS - start)) -lt 120 ] || give_up "the terminal did not start within 120 s"
    sleep 0.1
  done
  window_id=$(cat "$run/windowid")
  [ -n "$window_id" ] || give_up "the terminal told no window id"
}

shot() { xwd -id "$window_id" -nobdrs -silent > "$run/shot.xwd"; }

# expect_shot WHAT COMPARE_ARGUMENT...: the window's pixels pass picture_compare SHOT
# COMPARE_ARGUMENT... (SHOT put after a leading --blank) within 100 s: a terminal draws
# what it was sent in its own time.
expect_shot() {
  local what=$1 start=$SECONDS
  shift
  local arguments=("$run/shot.xwd" "$@")
  [ "$1" = --blank ] && arguments=(--blank "$run/shot.xwd" "${@:2}")
  until shot && "$compare" "${arguments[@]}" > "$run/compare.out"; do
    if [ $((SECONDS - start)) -ge 100 ]; then
      fail "$what: the window's pixels after 100 s:"
      cat "$run/compare.out"
      return
    fi
    sleep 0.2
  done
  pass "$what"
}

# expect_picture_at WHAT PICTURE LEFT TOP SCALE_X SCALE_Y AREA_X AREA_Y AREA_W AREA_H: the
# window shows PICTURE at LEFT,TOP, scaled, and black elsewhere in the area.
expect_picture_at() { expect_shot "$@"; }

# expect_blank_at WHAT AREA_X AREA_Y AREA_W AREA_H CELL_W CELL_H: the user's screen: blank,
# the cursor's cell at the top-left.
expect_blank_at() { expect_shot "$1" --blank "${@:2}"; }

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

# expect_terminated WHAT PID: a termination request to PID, the program's: it ends with
# status 143 within 100 s, the terminal's mode as before, nothing left for the shell, and
# the user's screen blank (expect_blank, the caller's).
expect_terminated() {
  kill -TERM "$2"
  if wait_for_file "$run/status" 100 "the program to end"; then
    expect_equal "$1: exit status 143" 143 "$(cat "$run/status")"
    expect_equal "$1: terminal mode as before" "$(cat "$run/stty.before")" \
      "$(cat "$run/stty.after")"
    expect_equal "$1: nothing left for the shell" "" "$(cat "$run/typeahead")"
    expect_blank "$1: the pictures gone, the screen blank"
  else
    fail "$1: the program did not end"
  fi
}

# expect_terminated_at_key_wait START LEFT TOP AREA_W AREA_H: a terminal started by the
# caller's START NAME COMMAND runs the program to its key wait, where the final picture is
# at LEFT,TOP (expect_picture, the caller's); then a termination request (expect_terminated).
expect_terminated_at_key_wait() {
  local start=$1
  shift
  "$start" terminated "echo \$\$ > '$work/terminated/pid'; exec '$program' --picture '$work/terminated/final.png'"
  if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
    expect_picture "terminated: the picture first" "$run/final.png" "$@"
    expect_terminated "SIGTERM at the key wait" "$(cat "$run/pid")"
  else
    fail "terminated: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
  fi
}

# expect_mid_run_and_resized START RESIZE LEFT TOP AREA_W AREA_H NEW_LEFT NEW_TOP NEW_W NEW_H:
# a terminal started by the caller's START NAME COMMAND runs the test build that holds still
# in the middle of the run: the video memory of that moment at LEFT,TOP (expect_picture, the
# caller's); then the caller's RESIZE makes the window 100x30 cells, and the picture is at
# NEW_LEFT,NEW_TOP, in the middle of the run and at the key wait.
expect_mid_run_and_resized() {
  local start=$1 resize=$2
  shift 2
  "$start" paused "exec '$paused' '$work/paused' 150"
  if wait_for_file "$run/paused" 120 "the test build to hold still"; then
    expect_picture "mid-run: the video memory, 1x2 at $1,$2" "$run/video.bin" "$1" "$2" "$3" "$4"
    "$resize"
    expect_picture "mid-run, resized to 100x30: 1x2 at $5,$6" "$run/video.bin" "${@:5:4}"
    touch "$run/go"
    if wait_for_file "$run/final.png" 120 "the picture written at the key wait"; then
      expect_picture "resized, final key wait: 1x2 at $5,$6" "$run/final.png" "${@:5:4}"
      type_until_end space " "
      expect_given_back "resized" "$typed"
    else
      fail "resized: no picture written; standard error: $(cat "$run/err" 2> /dev/null)"
    fi
  else
    fail "the test build did not hold still; standard error: $(cat "$run/err" 2> /dev/null)"
  fi
}
