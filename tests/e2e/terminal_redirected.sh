# Standard output redirected while a terminal is there: the text goes to the file, and the
# screen (/dev/tty) shows what is drawn rather than printed, the rule and the frame. A reader that goes away (a pipe into
# head) is a failure: the terminal is given back, standard error says what failed, and the
# status is 1.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

qm_start 80 25 'exec "$QUILLMERE" > "$QM_RUN/out"'
qm_require "file: the screen shows the frame" qm_wait_for "┌" 120
qm_expect "file: the text is not on the screen" test -z "$(qm_capture | grep -F Quillmere)"
qm_send x
qm_require "file: a key ends the wait" qm_wait_exit 30
qm_expect_equal "file: exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
qm_expect_equal "file: the banner's first line, CR LF" "Quillmere\r" "$(head -n 1 "$QM_RUN/out" | sed 's/\r/\\r/')"
qm_expect "file: the result line" grep -qa "Result: " "$QM_RUN/out"

qm_start 80 25 '"$QUILLMERE" 2> "$QM_RUN/err" | head -c 100 > /dev/null; echo "${PIPESTATUS[0]}" > "$QM_RUN/pipe_status"'
if qm_wait_exit 120; then qm_pass "pipe: ends when the reader goes"; else qm_fail "pipe: ends when the reader goes"; fi
qm_expect_equal "pipe: exit status" 1 "$(cat "$QM_RUN/pipe_status" 2> /dev/null)"
qm_expect_equal "pipe: the message" "quillmere: cannot write standard output: Broken pipe" \
  "$(cat "$QM_RUN/err" 2> /dev/null)"
qm_expect_terminal_given_back

qm_finish
