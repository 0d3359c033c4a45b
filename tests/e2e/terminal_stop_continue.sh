# Stopping and continuing: a stop request (SIGTSTP, which only kill can send, since raw
# mode turns Ctrl+Z off) lends the terminal to the shell in its start-up mode and screen;
# SIGCONT takes it again and sends the whole picture. SIGSTOP cannot be caught, but after
# it too the picture is sent whole again, over whatever was written meanwhile.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

qm_start 80 25
if qm_wait_for "Result:" 600; then qm_pass "result shown"; else qm_fail "result shown"; fi
result_row=$(qm_row 10)

kill -TSTP "$(qm_pid)"
sleep 0.5
qm_expect_equal "stopped: the terminal in its start-up mode" "$(cat "$QM_RUN/stty.before")" \
  "$(stty -F "$(qm_tty)" -g)"
qm_expect_equal "stopped: the start-up screen" 0 "$(qm_format '#{alternate_on}')"
qm_expect_equal "stopped: cursor shown" 1 "$(qm_format '#{cursor_flag}')"
qm_expect_equal "stopped: the process is stopped" T "$(ps -o stat= -p "$(qm_pid)" | cut -c1)"

kill -CONT "$(qm_pid)"
sleep 0.5
qm_expect_equal "continued: the screen again" 1 "$(qm_format '#{alternate_on}')"
qm_expect_equal "continued: cursor hidden" 0 "$(qm_format '#{cursor_flag}')"
qm_expect_raw_mode
qm_expect_equal "continued: the result redrawn" "$result_row" "$(qm_row 10)"
qm_expect "continued: still waiting for a key" test ! -e "$QM_RUN/status"

kill -STOP "$(qm_pid)"
sleep 0.3
printf '\e[10;15HXXXXXXXXXXXXXXXX' > "$(qm_tty)"
sleep 0.3
kill -CONT "$(qm_pid)"
sleep 0.5
qm_expect_equal "after SIGSTOP: the picture sent whole again" "$result_row" "$(qm_row 10)"

qm_send x
if qm_wait_exit 30; then qm_pass "a key ends the wait"; else qm_fail "a key ends the wait"; fi
qm_expect_equal "exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
qm_expect_equal "the key left for the shell" 78 "$(qm_typeahead_hex)"

qm_finish
