# Helpers for end-to-end tests that run quillmere in a real terminal: a detached tmux
# session of a given size on a private tmux server, read back with capture-pane.
#
#   source "$(dirname "$0")/lib.bash"
#   qm_setup "$1"                     # $1: the directory of the built quillmere
#   qm_start 80 25                    # quillmere in an 80x25 window
#   qm_wait_for "Result:" 120         # until the screen shows it (seconds)
#   qm_send x                         # a key, as tmux send-keys names it
#   qm_wait_exit 30                   # until quillmere and its wrapper are done
#   qm_expect_equal "exit status" 0 "$(qm_status)"
#   qm_expect_terminal_given_back
#   qm_finish                         # the summary line and the script's status
#
# Each window runs a wrapper that records `stty -g` before and after the program, the exit
# status, and the type-ahead the program left behind (what the shell would read next).
# The wrapper then stays, so that the screen the program left can still be read.
#
# QUILLMERE_E2E_PROGRAM, when set, names the program to run instead of $1/quillmere.

set -u
export LC_ALL=C.UTF-8  # tmux then takes box-drawing characters as one column each

qm_passed=0
qm_failed=0

# The longest any one wait may last, so that a hang fails its test within minutes, with a
# message saying what did not come, rather than at the test's own time limit.
qm_max_wait=120

qm_check_limit() {
  if [ "$1" -gt "$qm_max_wait" ]; then
    echo "test error: a wait of $1 s, longer than $qm_max_wait s" >&2
    exit 1
  fi
}

qm_setup() {
  QM_BIN=${QUILLMERE_E2E_PROGRAM:-$1/quillmere}
  if [ ! -x "$QM_BIN" ]; then
    echo "no program at $QM_BIN" >&2
    exit 1
  fi
  if ! command -v tmux > /dev/null; then
    echo "these tests need tmux" >&2
    exit 1
  fi
  QM_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-e2e.XXXXXX")
  QM_SOCKET="quillmere-e2e-$$-0"
  trap qm_cleanup EXIT
  printf '%s\n' 'set -g status off' 'set -g history-limit 0' > "$QM_DIR/tmux.conf"
  cat > "$QM_DIR/wrapper.bash" << 'EOF'
#!/bin/bash
# $1: the run's directory; $2: the program; $3: the command, run by bash -c.
export QM_RUN=$1 QUILLMERE=$2
ulimit -c 0  # a crash test leaves no core file behind
stty -g > "$QM_RUN/stty.before"
# The command's own standard error is the terminal's; the shell's report of a command
# ended by a signal ("Terminated") goes to a file, so that the screen shows only what the
# program left.
exec 3>&2
{ bash -c "exec 2>&3 3>&-; $3"; } 2> "$QM_RUN/shell_report"
status=$?
exec 3>&-
stty -g > "$QM_RUN/stty.after"
# The type-ahead: whatever was typed and not read, taken with one read that waits at most
# half a second.
stty -icanon min 0 time 5
dd bs=4096 count=1 of="$QM_RUN/typeahead" 2> /dev/null
stty "$(cat "$QM_RUN/stty.before")"
echo "$status" > "$QM_RUN/status.part" && mv "$QM_RUN/status.part" "$QM_RUN/status"
exec sleep 900
EOF
  qm_run=0
}

qm_cleanup() {
  tmux -L "$QM_SOCKET" kill-server 2> /dev/null
  rm -rf "$QM_DIR"
}

# qm_start COLUMNS ROWS [COMMAND]: a fresh window of that size running COMMAND (a bash
# command line; $QUILLMERE is the program, $QM_RUN this run's directory). By default the
# program itself, its process id recorded for qm_pid.
qm_start() {
  local columns=$1 rows=$2
  local command=${3:-'echo $$ > "$QM_RUN/pid"; exec "$QUILLMERE"'}
  tmux -L "$QM_SOCKET" kill-server 2> /dev/null
  qm_run=$((qm_run + 1))
  QM_RUN="$QM_DIR/run$qm_run"
  mkdir -p "$QM_RUN"
  # A server of its own for each run: the last one, told to end, may still be ending, and a
  # new session on its socket would end with it.
  QM_SOCKET="quillmere-e2e-$$-$qm_run"
  tmux -u -L "$QM_SOCKET" -f "$QM_DIR/tmux.conf" new-session -d -s qm -x "$columns" -y "$rows" \
    bash "$QM_DIR/wrapper.bash" "$QM_RUN" "$QM_BIN" "$command"
  if ! qm_until 30 test -e "$QM_RUN/stty.before"; then
    qm_fail "run $qm_run: the terminal's session did not start"
    qm_finish
    exit 1
  fi
}

# The screen as text, one line per row (trailing blanks dropped).
qm_capture() { tmux -L "$QM_SOCKET" capture-pane -p -t qm; }

# Row N (from 1) of the screen.
qm_row() { qm_capture | sed -n "${1}p"; }

# A tmux format of the window, e.g. '#{alternate_on}' or '#{cursor_x},#{cursor_y}'.
qm_format() { tmux -L "$QM_SOCKET" display-message -p -t qm "$1"; }

qm_send() { tmux -L "$QM_SOCKET" send-keys -t qm "$@"; }

# The terminal device of the window, for stty -F while the program runs.
qm_tty() { qm_format '#{pane_tty}'; }

qm_pid() { cat "$QM_RUN/pid" 2> /dev/null; }

# Whether the program is stopped (by a signal: ps state T).
process_stopped() { [ "$(ps -o stat= -p "$(qm_pid)" | cut -c1)" = T ]; }

# qm_wait_for TEXT SECONDS: waits until the screen shows TEXT; false after SECONDS, or as
# soon as the program has ended without showing it.
qm_wait_for() {
  local text=$1 limit=$2 start=$SECONDS
  qm_check_limit "$limit"
  while ! qm_capture | grep -qF -- "$text"; do
    if qm_has_exited && ! qm_capture | grep -qF -- "$text"; then
      echo "--- the program ended (status $(qm_status)) without showing \"$text\":" >&2
      qm_capture >&2
      return 1
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- the screen after $limit s without \"$text\":" >&2
      qm_capture >&2
      return 1
    fi
    sleep 0.1
  done
}

# qm_wait_exit SECONDS: waits until the wrapper has recorded the exit status.
qm_wait_exit() {
  local limit=$1 start=$SECONDS
  qm_check_limit "$limit"
  while [ ! -e "$QM_RUN/status" ]; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- no exit after $limit s; the screen:" >&2
      qm_capture >&2
      return 1
    fi
    sleep 0.1
  done
}

# qm_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds;
# false, saying what did not happen, after SECONDS.
qm_until() {
  local limit=$1 start=$SECONDS
  shift
  qm_check_limit "$limit"
  until "$@"; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- still not after $limit s: $*" >&2
      return 1
    fi
    sleep 0.1
  done
}

# qm_format_is FORMAT VALUE: whether the tmux format has that value now.
qm_format_is() { [ "$(qm_format "$1")" = "$2" ]; }

# qm_wait_settled SECONDS: waits until the screen stays the same for 0.3 s, so that the
# last frame the program sent has reached the pane whole, however loaded the machine.
qm_wait_settled() {
  local limit=$1 start=$SECONDS previous current
  qm_check_limit "$limit"
  previous=$(qm_capture)
  for (( ; ; )); do
    sleep 0.3
    current=$(qm_capture)
    [ "$current" = "$previous" ] && return 0
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- the screen still changing after $limit s" >&2
      return 1
    fi
    previous=$current
  done
}

# Whether the program is built with a sanitizer, whose own handler then takes a crash after
# the program has given the terminal back (and reports it, with a status of its own). The
# sanitizer's run-time comes from a shared library (U, with g++) or is linked in (T, clang).
qm_sanitized() { nm -D "$QM_BIN" 2> /dev/null | grep -qE ' [TU] __(asan|tsan)_init$'; }

qm_has_exited() { [ -e "$QM_RUN/status" ]; }
qm_status() { cat "$QM_RUN/status" 2> /dev/null; }

# The type-ahead left for the shell, as hexadecimal bytes separated by blanks.
qm_typeahead_hex() { od -An -tx1 -v "$QM_RUN/typeahead" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

qm_pass() {
  qm_passed=$((qm_passed + 1))
  echo "ok: $1"
}

qm_fail() {
  qm_failed=$((qm_failed + 1))
  echo "FAILED: $1"
}

# qm_expect DESCRIPTION COMMAND...: passes when COMMAND succeeds.
qm_expect() {
  local description=$1
  shift
  if "$@"; then qm_pass "$description"; else qm_fail "$description"; fi
}

# qm_require DESCRIPTION COMMAND...: as qm_expect, but when COMMAND fails the test ends
# at once: what follows depends on it (a window, a prompt, a picture) and would only wait
# for it again.
qm_require() {
  local description=$1
  shift
  if "$@"; then
    qm_pass "$description"
  else
    qm_fail "$description"
    echo "--- the test ends here: the rest depends on it" >&2
    qm_finish
    exit 1
  fi
}

# qm_expect_equal DESCRIPTION EXPECTED ACTUAL
qm_expect_equal() {
  if [ "$2" = "$3" ]; then
    qm_pass "$1"
  else
    qm_fail "$1: expected [$2], got [$3]"
  fi
}

qm_screen_is_blank() { [ -z "$(qm_capture | tr -d ' \n')" ]; }

# After the program: the terminal's mode as before it started, the alternate screen left,
# the cursor shown, and the screen blank with the cursor at the top-left. With "keep" the
# screen is not looked at (a program that never showed its screen leaves it as it was).
qm_expect_terminal_given_back() {
  local screen=${1:-blank}
  qm_expect_equal "terminal mode as before (stty -g)" "$(cat "$QM_RUN/stty.before")" \
    "$(cat "$QM_RUN/stty.after" 2> /dev/null)"
  qm_expect_equal "alternate screen left" 0 "$(qm_format '#{alternate_on}')"
  qm_expect_equal "cursor shown" 1 "$(qm_format '#{cursor_flag}')"
  if [ "$screen" = blank ]; then
    qm_expect "screen blank" qm_screen_is_blank
    qm_expect_equal "cursor at the top-left" 0,0 "$(qm_format '#{cursor_x},#{cursor_y}')"
  fi
}

# While the program runs: the terminal raw (no echo, no line editing, no signal keys, no
# flow control).
qm_expect_raw_mode() {
  local mode
  mode=$(stty -F "$(qm_tty)" -a 2> /dev/null)
  local flag
  for flag in -echo -icanon -isig -ixon; do
    qm_expect "raw mode during the run: $flag" grep -qe "$flag\\b" <<< "$mode"
  done
}

qm_finish() {
  echo "$qm_passed passed, $qm_failed failed"
  [ "$qm_failed" -eq 0 ]
}
