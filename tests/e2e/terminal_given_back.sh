# A whole run in an 80x25 terminal: the screen while it runs and at the result, the key
# that ends it, and the terminal given back as it was.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

qm_start 80 25
qm_require "banner shown" qm_wait_for "Quillmere" 60
qm_expect_equal "title on row 1" "Quillmere" "$(qm_row 1 | cut -c1-9)"
qm_expect_equal "alternate screen while running" 1 "$(qm_format '#{alternate_on}')"
qm_expect_equal "cursor hidden while running" 0 "$(qm_format '#{cursor_flag}')"
qm_expect_raw_mode

qm_require "result shown" qm_wait_for "Result:" 120
qm_wait_settled 30  # the final picture is complete before the wait begins; this is for tmux
row10=$(qm_row 10)
qm_expect_equal "\"Result: \" at row 10, column 15" "Result: " "${row10:14:8}"
qm_expect "elapsed seconds behind it" grep -qE '^ [0-9]*\.?[0-9]' <<< "${row10:22}"
top="┌$(printf '─%.0s' $(seq 78))┐"
bottom="└$(printf '─%.0s' $(seq 78))┘"
qm_expect_equal "frame top on row 4 (the rule redrawn)" "$top" "$(qm_row 4)"
qm_expect_equal "frame bottom on row 25" "$bottom" "$(qm_row 25)"
edges=0
for row in $(seq 5 24); do
  line=$(qm_capture | sed -n "${row}p")
  [ "${line:0:1}" = "│" ] && [ "${line:79:1}" = "│" ] || edges=$((edges + 1))
done
qm_expect_equal "frame edges on rows 5-24" 0 "$edges"
qm_expect "still waiting for a key" test ! -e "$QM_RUN/status"

qm_send x
qm_require "a key ends the wait" qm_wait_exit 30
qm_expect_equal "exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
qm_expect_equal "the key left for the shell" 78 "$(qm_typeahead_hex)"

# A larger window shows the 80x25 cells from its top-left corner, black around them.
qm_start 120 40
qm_require "120x40: result shown" qm_wait_for "Result:" 120
qm_wait_settled 30
row10=$(qm_row 10)
qm_expect_equal "120x40: \"Result: \" at row 10, column 15" "Result: " "${row10:14:8}"
qm_expect_equal "120x40: frame top on row 4, columns 1-80" "$top" "$(qm_row 4)"
qm_expect_equal "120x40: nothing below row 25" "" "$(qm_capture | sed -n '26,40p' | tr -d ' \n')"
qm_send x
qm_require "120x40: a key ends the wait" qm_wait_exit 30
qm_expect_equal "120x40: exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back

# A message of the program's own on standard error while its screen is up (the picture
# cannot be written) would be drawn over, and cleared with the screen at the end: it is
# shown once the terminal is given back.
qm_start 80 25 'exec "$QUILLMERE" --picture /nonexistent-quillmere-dir/screen.png'
qm_require "picture: result shown" qm_wait_for "Result:" 120
qm_wait_settled 30
qm_expect "picture: no message over the screen" test -z "$(qm_capture | grep -F quillmere:)"
qm_expect_equal "picture: frame top on row 4" "$top" "$(qm_row 4)"
qm_send x
qm_require "picture: a key ends the wait" qm_wait_exit 30
qm_expect_equal "picture: exit status" 1 "$(qm_status)"
qm_expect_terminal_given_back keep
qm_expect "picture: the message after the end, on the first row" \
  grep -q "^quillmere: picture not written: cannot open /nonexistent-quillmere-dir/" <<< "$(qm_row 1)"
qm_expect_equal "picture: nothing below the message" "" "$(qm_capture | sed -n '3,$p' | tr -d ' \n')"

qm_finish
