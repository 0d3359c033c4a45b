# Stopping and continuing: a stop request (SIGTSTP, which only kill can send, since raw
# mode turns Ctrl+Z off) lends the terminal to the shell in its start-up mode and screen;
# SIGCONT takes it again and sends the whole picture. SIGSTOP cannot be caught, but after
# it too the picture is sent whole again, over whatever was written meanwhile.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

qm_start 80 25
qm_require "result shown" qm_wait_for "Result:" 120
qm_wait_settled 30
result_row=$(qm_row 10)
start_up_mode=$(cat "$QM_RUN/stty.before")
mode_is() { [ "$(stty -F "$(qm_tty)" -g)" = "$1" ]; }
row_10_is() { [ "$(qm_row 10)" = "$1" ]; }
row_10_has() { qm_row 10 | grep -qF -- "$1"; }

# Each state is waited for (30 s at most): on a loaded machine the program's handlers and
# tmux may take their time.
kill -TSTP "$(qm_pid)"
qm_expect "stopped: the process is stopped" qm_until 30 process_stopped
qm_expect "stopped: the terminal in its start-up mode" qm_until 30 mode_is "$start_up_mode"
qm_expect "stopped: the start-up screen" qm_until 30 qm_format_is '#{alternate_on}' 0
qm_expect "stopped: cursor shown" qm_until 30 qm_format_is '#{cursor_flag}' 1

kill -CONT "$(qm_pid)"
qm_expect "continued: the screen again" qm_until 30 qm_format_is '#{alternate_on}' 1
qm_expect "continued: cursor hidden" qm_until 30 qm_format_is '#{cursor_flag}' 0
qm_expect "continued: the result redrawn" qm_until 30 row_10_is "$result_row"
qm_expect_raw_mode
qm_expect "continued: still waiting for a key" test ! -e "$QM_RUN/status"

# Written while the program is stopped, the bytes come before its redraw on the terminal.
kill -STOP "$(qm_pid)"
qm_require "SIGSTOP: the process is stopped" qm_until 30 process_stopped
printf '\e[10;15HXXXXXXXXXXXXXXXX' > "$(qm_tty)"
qm_require "SIGSTOP: the row written over" qm_until 30 row_10_has XXXXXXXXXXXXXXXX
kill -CONT "$(qm_pid)"
qm_expect "after SIGSTOP: the picture sent whole again" qm_until 30 row_10_is "$result_row"

qm_send x
qm_require "a key ends the wait" qm_wait_exit 30
qm_expect_equal "exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
qm_expect_equal "the key left for the shell" 78 "$(qm_typeahead_hex)"

qm_finish
