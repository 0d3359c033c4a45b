# A terminal that takes no output (a stalled connection, a paused terminal): a termination
# signal sent with kill still ends the program at once, with the signal's status and the
# terminal's mode given back, though the program's screen cannot reach it. The
# stalled_terminal fixture runs the program on a pseudo-terminal whose reader stops.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
stalled="$1/tests/stalled_terminal"

# The four cases at once, each on a pseudo-terminal of its own.
signals=(TERM HUP INT QUIT)
for signal in "${signals[@]}"; do
  "$stalled" "$QM_BIN" "$signal" > "$QM_DIR/$signal.report" 2>&1 &
  echo $! > "$QM_DIR/$signal.pid"
done
for signal in "${signals[@]}"; do
  if wait "$(cat "$QM_DIR/$signal.pid")"; then
    qm_pass "$(cat "$QM_DIR/$signal.report")"
  else
    qm_fail "$(cat "$QM_DIR/$signal.report")"
  fi
done

qm_finish
