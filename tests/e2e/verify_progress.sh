# quillmere --verify with standard error a terminal: the check takes seconds, so it shows
# its progress on that line of the terminal while the report goes to its file, and leaves the
# line empty and the terminal as it was at the end. $1: the build directory of quillmere.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

qm_start 80 25 '"$QUILLMERE" --verify > "$QM_RUN/report"'
qm_expect "progress shown while the check runs" qm_wait_for "verify: phase " 100
qm_require "the check ends" qm_wait_exit 110
qm_expect_equal "exit status" 0 "$(qm_status)"
qm_expect "the report's last line" grep -qE '^verify: [0-9]+ of 1200000 values differ' \
  <(tail -n 1 "$QM_RUN/report")
qm_expect "the progress line cleared at the end" qm_screen_is_blank
qm_expect_equal "terminal mode as before (stty -g)" "$(cat "$QM_RUN/stty.before")" \
  "$(cat "$QM_RUN/stty.after" 2> /dev/null)"
qm_expect_equal "no alternate screen" 0 "$(qm_format '#{alternate_on}')"

qm_finish
