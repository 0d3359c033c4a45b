# Keys typed during the run neither end it nor the key wait after it (and Ctrl+C, Ctrl+Z,
# Ctrl+\ and Ctrl+S do nothing at all); the first key-down in the wait ends it, and every
# key is left for the shell. A change of window size during the run is redrawn.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

qm_start 80 25
qm_require "the run started" qm_wait_for "Quillmere" 60
# The run takes well under a second: it is held (SIGSTOP) while the keys are typed and the
# window changes size, so that all of it happens during the run, then let go on.
kill -STOP "$(qm_pid)"
qm_require "the run held" qm_until 30 process_stopped
qm_wait_settled 30
if qm_capture | grep -qF "Result:"; then
  qm_fail "the run ended before keys could be typed during it"
fi
qm_send a C-c C-z 'C-\' C-s
tmux -L "$QM_SOCKET" resize-window -t qm -x 100 -y 30
sleep 0.3
tmux -L "$QM_SOCKET" resize-window -t qm -x 80 -y 25
sleep 0.3
kill -CONT "$(qm_pid)"
qm_expect "the signal keys did not end the run" test ! -e "$QM_RUN/status"

qm_require "result shown" qm_wait_for "Result:" 120
qm_wait_settled 30
sleep 1  # time for a key typed during the run to end the wait, were it to count
qm_expect "keys typed during the run do not end the key wait" test ! -e "$QM_RUN/status"
qm_expect_equal "title on row 1 after the resize" "Quillmere" "$(qm_row 1 | cut -c1-9)"
qm_expect_equal "frame on row 4 after the resize" "┌$(printf '─%.0s' $(seq 78))┐" "$(qm_row 4)"
qm_send Enter
qm_require "a key ends the wait" qm_wait_exit 30
qm_expect_equal "exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
# a, Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S, then Enter (a line end, as the shell reads it)
qm_expect_equal "every key left for the shell" "61 03 1a 1c 13 0a" "$(qm_typeahead_hex)"

qm_finish
