#!/usr/bin/env bash
# The error report at the console, in a real terminal: a failure during a run on the screen
# shows the report one row below the cursor's row and the prompt two rows below it, waits
# for one key, and gives the terminal back as it was, with exit status 0. The break keys
# are plain keys there. A failure before the screen is switched on reports on the terminal
# as it is. $1: the build directory of quillmere.
set -u
source "$(dirname "$0")/errors_lib.bash"
errors_setup "$1"

report_regex='^Illegal function call in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$'

# ---- log(0) during a run on the screen.
term_start 80 25
term_run "$fault log0"
if wait_for_text "Hit any key to return to system" 10; then
  screen=$(term_capture)
  report_row=$(row_of "$screen" "$report_regex")
  prompt_row=$(row_of "$screen" '^Hit any key to return to system$')
  # The last line printed is the row above the cursor's row.
  last_line_row=$(row_of "$screen" '54\.59815003314424')
  check "the report line is shown" 1 $((report_row > 0))
  check "the report stands one row below the cursor's row" $((last_line_row + 2)) "$report_row"
  check "the cursor's row is left as it was" "" "$(row_text "$screen" $((report_row - 1)))"
  check "the prompt stands two rows below the report" $((report_row + 2)) "$prompt_row"
  check "the row between is skipped" "" "$(row_text "$screen" $((report_row + 1)))"
  check "the banner is still there" "Quillmere floating-point benchmark" "$(row_text "$screen" 1)"
  check "the run is shown on the alternate screen" 1 "$(term_alternate)"
  place=$(place_address "$(row_text "$screen" "$report_row")")
  check "the place names the failing call" "$(fault_line log0)" "$(place_line "$place")"
  sleep 0.5
  check "the prompt waits for a key" "" "$(term_capture | grep -E '^status=')"
else
  failures=$((failures + 1))
fi
term_keys x
check "exit status after the key" 0 "$(term_status)"
check "the terminal's settings are given back" same "$(term_settings_kept)"
check "the alternate screen is left" 0 "$(term_alternate)"
screen=$(term_capture)
check "the screen is given back blank, the status at the top" "status=0" "$(row_text "$screen" 1)"
check "the key was taken, not left for the shell" '$' "$(row_text "$screen" 2)"

# ---- The break keys: Ctrl+C at the prompt is a key like any other, and shows no *Break*.
term_keys clear Enter
term_run "$fault log0"
if wait_for_text "Hit any key to return to system" 10; then
  term_keys C-c
  check "exit status after Ctrl+C" 0 "$(term_status)"
  check "no *Break* is shown" "" "$(term_capture | grep -F '*Break*')"
  check "the terminal's settings are given back after Ctrl+C" same "$(term_settings_kept)"
else
  failures=$((failures + 1))
fi

# ---- A failure before the screen is switched on: the report on the terminal as it is.
term_keys clear Enter
wait_for_text '^\$ $' 5 >/dev/null
term_run "$fault error200"
if wait_for_text "Hit any key to return to system" 10; then
  screen=$(term_capture)
  report_row=$(row_of "$screen" \
    '^Unprintable error in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$')
  prompt_row=$(row_of "$screen" '^Hit any key to return to system$')
  check "error 200 is an unprintable error" 1 $((report_row > 0))
  check "its prompt two rows below" $((report_row + 2)) "$prompt_row"
  check "no alternate screen without the screen mode" 0 "$(term_alternate)"
  place=$(place_address "$(row_text "$screen" "$report_row")")
  check "its place names the raise_error call" "$(fault_line error200)" "$(place_line "$place")"
else
  failures=$((failures + 1))
fi
term_keys 'C-\'
check "exit status after Ctrl+\\" 0 "$(term_status)"
check "the terminal's settings are given back in text mode" same "$(term_settings_kept)"

# ---- Standard output redirected, standard input the console: no prompt and no wait.
term_keys clear Enter
term_run "$fault log0 > $work/log0.out"
check "redirected: exit status without a key" 0 "$(term_status)"
check "redirected: the terminal's settings are kept" same "$(term_settings_kept)"
output=$(tr -d '\r' <"$work/log0.out")
check_match "redirected: the report is in the file" \
  $'\n\nIllegal function call in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}$' "$output"
check "redirected: no prompt in the file" "" "$(grep -F 'Hit any key' <<<"$output")"

errors_finish
