# A termination signal or a crash during the run: the terminal is given back, and the
# process ends as that signal ends a process (the shell's status 128 + the signal number,
# and its report of the signal).
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

# signal, exit status, and the shell's report of it (none for SIGINT)
for case in TERM:143:Terminated HUP:129:Hangup INT:130: USR1:138:"User defined signal 1" \
  SEGV:139:"Segmentation fault" BUS:135:"Bus error" ABRT:134:Aborted; do
  IFS=: read -r signal expected report <<< "$case"
  qm_start 80 25
  if ! qm_wait_for "Quillmere" 60; then
    qm_fail "SIG$signal: the run started"
    continue
  fi
  kill "-$signal" "$(qm_pid)"
  if qm_wait_exit 30; then qm_pass "SIG$signal ends the run"; else qm_fail "SIG$signal ends the run"; fi
  if { [ "$signal" = SEGV ] || [ "$signal" = BUS ]; } && qm_sanitized; then
    # The sanitizer's handler, there before the program's, reports the fault after the
    # terminal is given back.
    qm_expect "SIG$signal: the sanitizer ends it" test "$(qm_status)" -ne 0
    qm_expect_terminal_given_back keep
    continue
  fi
  qm_expect_equal "SIG$signal: exit status" "$expected" "$(qm_status)"
  qm_expect_terminal_given_back
  if [ -n "$report" ]; then
    qm_expect "SIG$signal: the shell reports it" grep -q "$report" "$QM_RUN/shell_report"
  else
    qm_expect "SIG$signal: the shell reports nothing" test ! -s "$QM_RUN/shell_report"
  fi
done

qm_finish
