# A terminal that takes no output (a stalled connection, a paused terminal): a termination
# signal sent with kill still ends the program at once, with the signal's status and the
# terminal's mode given back, though the program's screen cannot reach it. The
# stalled_terminal fixture runs the program on a pseudo-terminal whose reader stops.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
stalled="$1/tests/stalled_terminal"

for signal in TERM HUP INT QUIT; do
  if report=$("$stalled" "$QM_BIN" "$signal" 2>&1); then
    qm_pass "$report"
  else
    qm_fail "$report"
  fi
done

qm_finish
