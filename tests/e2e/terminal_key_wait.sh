# Keys typed during the run neither end it nor the key wait after it (and Ctrl+C, Ctrl+Z,
# Ctrl+\ and Ctrl+S do nothing at all); the first key-down in the wait ends it, and every
# key is left for the shell. A change of window size during the run is redrawn.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

# The run takes well under a second, so it is held before its key wait, wherever the machine
# is slow: its record goes to a pipe that this test has filled, and the program's write of it
# waits until the test reads the pipe out. Everything typed before that is typed during the
# run.
hold="$QM_DIR/hold"
mkfifo "$hold"
exec 7<> "$hold"  # read and write: the program's open finds a reader, and nothing waits
dd if=/dev/zero of=/dev/fd/7 oflag=nonblock bs=4096 count=1024 2> /dev/null
dd if=/dev/zero of=/dev/fd/7 oflag=nonblock bs=1 count=4096 2> /dev/null
qm_start 80 25 "echo \$\$ > \"\$QM_RUN/pid\"; exec \"\$QUILLMERE\" --record '$hold'"
qm_require "the run started" qm_wait_for "Quillmere" 60
qm_send a C-c C-z 'C-\' C-s
tmux -L "$QM_SOCKET" resize-window -t qm -x 100 -y 30
sleep 0.3
tmux -L "$QM_SOCKET" resize-window -t qm -x 80 -y 25
sleep 0.3
qm_expect "the signal keys did not end the run" test ! -e "$QM_RUN/status"
# Let go: the pipe read out, as much as it holds, with no wait.
dd if=/dev/fd/7 of=/dev/null iflag=nonblock bs=65536 count=1024 2> /dev/null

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
