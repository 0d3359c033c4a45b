#!/usr/bin/env bash
# Every failure of the fixture with no terminal at all: the report, byte for byte, on
# standard output, its place resolving to the failing line of the program's code, no prompt,
# nothing on standard error, and the exit status: 1 after a run-time error, 255 after a
# low-level failure. $1: the build directory of quillmere.
source "$(dirname "$0")/errors_lib.bash"
errors_setup "$1"

place='[0-9A-F]{4}:[0-9A-F]{4}'

run_fault() {  # name: runs the fixture, leaving $output, $errors and $status
  # In a session of its own the fixture has no controlling terminal either, so it finds no
  # /dev/tty to show its screen on, even when the tests are run from a terminal.
  timeout 120 setsid --wait "$fault" "$1" < /dev/null > "$QM_DIR/$1.out" 2> "$QM_DIR/$1.err"
  status=$?
  output=$(cat -v "$QM_DIR/$1.out")
  errors=$(cat "$QM_DIR/$1.err")
}

# name, message: the report alone, at the line marked "fault: name".
check_report() {
  run_fault "$1"
  qm_expect_equal "$1: exit status" 1 "$status"
  qm_expect_equal "$1: nothing on standard error" "" "$errors"
  qm_expect_match "$1: the report" "^\\^M\$"$'\n'"$2 in module QUILLMR  at address $place\\^M\$" \
    "$output"
  qm_expect_equal "$1: the place names the failing line" "$(fault_line "$1")" \
    "$(place_line "$(place_address "$output")")"
}

check_report error11 "Division by zero"
check_report error200 "Unprintable error"
check_report store-overflow "Overflow"
check_report compare-nan "Overflow"
check_report divide-x87 "Division by zero"
check_report divide-integer "Division by zero"
check_report stack-out "Out of stack space"

# The benchmark itself under a stack limit too small for its frames: the report at its
# entry, the place its check, and no run.
(ulimit -s 64 && exec timeout 120 setsid --wait "$1/quillmere") < /dev/null > "$QM_DIR/stack.out" \
  2> "$QM_DIR/stack.err"
qm_expect_equal "quillmere, stack limit 64 KiB: exit status" 1 "$?"
output=$(cat -v "$QM_DIR/stack.out")
qm_expect_match "quillmere, stack limit 64 KiB: the report alone" \
  "^\\^M\$"$'\n'"Out of stack space in module QUILLMR  at address $place\\^M\$" "$output"
entry_line=$(grep -n 'check_stack_room();' "$(dirname "$fixture_source")/../../bench/run.cpp" |
  cut -d: -f1)
qm_expect_equal "quillmere, stack limit 64 KiB: the place is the entry's check" \
  "run.cpp:$entry_line" \
  "$(addr2line -e "$1/quillmere" "$(place_address "$output")" | sed 's/ (discriminator.*//; s|.*/||')"

# log(0) after a few lines of a run: the lines as text, then the report after a line end of
# its own, and no prompt.
run_fault log0
qm_expect_equal "log0: exit status" 1 "$status"
qm_expect_equal "log0: nothing on standard error" "" "$errors"
qm_expect_equal "log0: the banner comes first" "Quillmere floating-point benchmark^M" \
  "$(head -n 1 <<<"$output")"
qm_expect_match "log0: the report after the last line" \
  "54\\.59815003314424  \\^M"$'\n'"\\^M"$'\n'"Illegal function call in module QUILLMR  at address $place\\^M\$" \
  "$output"
qm_expect_equal "log0: no prompt" "" "$(grep -F 'Hit any key' <<<"$output")"
qm_expect_equal "log0: the place names the failing call" "$(fault_line log0)" \
  "$(place_line "$(place_address "$output")")"

# The low-level failure: its code on one line, its text on the next, status 255.
run_fault r6002
qm_expect_equal "r6002: exit status" 255 "$status"
qm_expect_equal "r6002: the report" $'^M\nrun-time error R6002^M\n- floating point not loaded^M' \
  "$output"
qm_expect_equal "r6002: nothing on standard error" "" "$errors"

# A failure named wrongly is the fixture's own error, not a report.
run_fault no-such-failure
qm_expect_equal "unknown failure: exit status" 2 "$status"
qm_expect_equal "unknown failure: no report" "" "$output"

qm_finish
