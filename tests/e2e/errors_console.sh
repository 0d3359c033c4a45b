#!/usr/bin/env bash
# The error report at the console, in a real terminal: a failure during a run on the screen
# shows the report one row below the cursor's row and the prompt two rows below it, waits
# for one key, takes it, and gives the terminal back as it was, with exit status 1. The
# break keys are plain keys there. A failure before the screen is switched on reports on the
# terminal as it is; with standard input or output redirected there is no prompt and no
# wait.
# $1: the directory of the built quillmere.
source "$(dirname "$0")/errors_lib.bash"
errors_setup "$1"

# The prompt is there, and after half a second the program still waits.
expect_prompt_waiting() {
  sleep 0.5
  if qm_has_exited; then
    qm_fail "$1: the prompt waits for a key"
  else
    qm_pass "$1: the prompt waits for a key"
  fi
}

# ---- log(0) during a run on the screen.
qm_start 80 25 'exec "$QUILLMERE" log0'
if qm_wait_for "Hit any key to return to system" 30; then
  screen=$(qm_capture)
  report_row=$(row_of "$screen" \
    '^Illegal function call in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$')
  prompt_row=$(row_of "$screen" '^Hit any key to return to system$')
  # The last line printed is the row above the cursor's row.
  last_line_row=$(row_of "$screen" '54\.59815003314424')
  qm_expect_equal "log0: the report line is shown" 1 $((report_row > 0))
  qm_expect_equal "log0: the report one row below the cursor's row" $((last_line_row + 2)) \
    "$report_row"
  qm_expect_equal "log0: the cursor's row left as it was" "" \
    "$(row_text "$screen" $((report_row - 1)))"
  qm_expect_equal "log0: the prompt two rows below the report" $((report_row + 2)) "$prompt_row"
  qm_expect_equal "log0: the row between skipped" "" "$(row_text "$screen" $((report_row + 1)))"
  qm_expect_equal "log0: the banner still there" "Quillmere floating-point benchmark" \
    "$(row_text "$screen" 1)"
  qm_expect_equal "log0: the run on the alternate screen" 1 "$(qm_format '#{alternate_on}')"
  qm_expect_equal "log0: the place names the failing call" "$(fault_line log0)" \
    "$(place_line "$(place_address "$(row_text "$screen" "$report_row")")")"
  expect_prompt_waiting log0
fi
qm_send x
qm_wait_exit 30
qm_expect_equal "log0: exit status after the key" 1 "$(qm_status)"
qm_expect_equal "log0: the key taken, not left for the shell" "" "$(qm_typeahead_hex)"
qm_expect_terminal_given_back

# ---- The break keys at the prompt: a key like any other, no *Break*, no signal.
for key in C-c 'C-\' C-z; do
  qm_start 80 25 'exec "$QUILLMERE" log0'
  if qm_wait_for "Hit any key to return to system" 30; then
    qm_send "$key"
    qm_wait_exit 30
    qm_expect_equal "$key at the prompt: exit status 1" 1 "$(qm_status)"
    qm_expect_equal "$key at the prompt: taken as the key" "" "$(qm_typeahead_hex)"
    qm_expect_terminal_given_back
  else
    qm_fail "$key: no prompt"
  fi
done

# ---- A failure before the screen is switched on: the report on the terminal as it is.
qm_start 80 25 'exec "$QUILLMERE" error200'
if qm_wait_for "Hit any key to return to system" 30; then
  screen=$(qm_capture)
  report_row=$(row_of "$screen" \
    '^Unprintable error in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$')
  prompt_row=$(row_of "$screen" '^Hit any key to return to system$')
  qm_expect_equal "error200: unprintable error, on row 2 below the line end" 2 "$report_row"
  qm_expect_equal "error200: its prompt two rows below" $((report_row + 2)) "$prompt_row"
  qm_expect_equal "error200: no alternate screen without the screen mode" 0 \
    "$(qm_format '#{alternate_on}')"
  qm_expect_equal "error200: the place names the raise_error call" "$(fault_line error200)" \
    "$(place_line "$(place_address "$(row_text "$screen" "$report_row")")")"
  expect_prompt_waiting error200
fi
qm_send y
qm_wait_exit 30
qm_expect_equal "error200: exit status after the key" 1 "$(qm_status)"
qm_expect_equal "error200: the key taken" "" "$(qm_typeahead_hex)"
qm_expect_equal "error200: the key not shown" "Hit any key to return to system" \
  "$(qm_row "$prompt_row")"
qm_expect_equal "error200: a line end after the key" "0,$prompt_row" \
  "$(qm_format '#{cursor_x},#{cursor_y}')"
qm_expect_terminal_given_back keep

# ---- Out of stack space at the program's entry: reported as the run-time errors are, at
# the console as it is (the screen not yet switched on), with the prompt and the end steps.
qm_start 80 25 'exec "$QUILLMERE" stack-out'
if qm_wait_for "Hit any key to return to system" 30; then
  screen=$(qm_capture)
  report_row=$(row_of "$screen" \
    '^Out of stack space in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$')
  qm_expect_equal "stack-out: the report, on row 2" 2 "$report_row"
  qm_expect_equal "stack-out: the place is the entry's check" "$(fault_line stack-out)" \
    "$(place_line "$(place_address "$(row_text "$screen" "$report_row")")")"
  expect_prompt_waiting stack-out
fi
qm_send z
qm_wait_exit 30
qm_expect_equal "stack-out: exit status after the key" 1 "$(qm_status)"
qm_expect_equal "stack-out: the key taken" "" "$(qm_typeahead_hex)"
qm_expect_terminal_given_back keep

# ---- A key already waiting when the prompt comes is discarded: the prompt waits for a new
# one. The fixture waits until a key is waiting, typed before its wait or during it, and
# leaves it unread.
qm_start 80 25 'exec "$QUILLMERE" key-then-log0'
if qm_wait_for "54.59815003314424" 30; then
  qm_send a
  if qm_wait_for "Hit any key to return to system" 30; then
    expect_prompt_waiting "key waiting before the prompt"
  fi
fi
qm_send b
qm_wait_exit 30
qm_expect_equal "key waiting before the prompt: exit status after a new key" 1 "$(qm_status)"
qm_expect_equal "key waiting before the prompt: neither key left" "" "$(qm_typeahead_hex)"
qm_expect_terminal_given_back

# ---- Standard input redirected, standard output the terminal: no prompt, and the report,
# which giving the screen back would take away, is written again on the terminal given back.
qm_start 80 25 'exec "$QUILLMERE" log0 < /dev/null'
qm_wait_exit 30
qm_expect_equal "input redirected: exit status without a key" 1 "$(qm_status)"
screen=$(qm_capture)
qm_expect_equal "input redirected: no prompt" "" "$(grep -F 'Hit any key' <<< "$screen")"
qm_expect_match "input redirected: the report left on the terminal, after a line end" \
  $'^\nIllegal function call in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$' \
  "$(head -n 2 <<< "$screen")"
qm_expect_equal "input redirected: nothing else on the screen" 1 \
  "$(grep -c . <<< "$screen")"
qm_expect_equal "input redirected: the place names the failing call" "$(fault_line log0)" \
  "$(place_line "$(place_address "$screen")")"
qm_expect_terminal_given_back keep

# ---- Standard output redirected, standard input the console: no prompt and no wait.
qm_start 80 25 'exec "$QUILLMERE" log0 > "$QM_RUN/out"'
qm_wait_exit 30
qm_expect_equal "redirected: exit status without a key" 1 "$(qm_status)"
qm_expect_terminal_given_back keep
output=$(tr -d '\r' < "$QM_RUN/out")
qm_expect_match "redirected: the report in the file" \
  $'\n\nIllegal function call in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$' "$output"
qm_expect_equal "redirected: no prompt in the file" "" "$(grep -F 'Hit any key' <<< "$output")"

qm_finish
