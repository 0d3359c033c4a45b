# The benchmark as it looks in an 80x25 terminal: during the run the banner, the rule under
# it and the phase lines within rows 5-14, nothing below; at the key wait the banner, the
# frame round the work area and "Result: " with the seconds at row 10, column 15.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

banner_ok() {  # banner_ok <screen>
  [ "$(sed -n 1p <<<"$1" | cut -c1-9)" = "Quillmere" ] &&
    [ -n "$(sed -n 2p <<<"$1" | tr -d ' ')" ] && [ -n "$(sed -n 3p <<<"$1" | tr -d ' ')" ]
}

# The work area during the run holds number text only: the lines of the current group and,
# where a shorter line overwrote a longer one, the tail of the longer one. The display scans
# the pixels out while the program draws, like a monitor, so a picture caught as a glyph was
# being drawn shows that cell as a block (the next picture has the glyph).
number_rows_ok() {  # number_rows_ok <screen>
  ! sed -n 5,14p <<<"$1" | grep -qP '[^0-9.D+ \x{2580}-\x{259F}-]'
}

rule=$(printf '─%.0s' $(seq 80))

# Look at the run now and then, holding it still (SIGSTOP) while the screen is read, until
# the result, for 60 s at most: each look holds the run up, and a slow build on a loaded
# machine would otherwise spend most of its time held. The whole run takes a fraction of a
# second, so the looks may all fall into phases 1 and 2 (groups of five lines); then the
# run is ended and another one looked at, five runs at the most.
samples=0 full_groups=0 bad=""
for attempt in 1 2 3 4 5; do
  if [ "$attempt" -gt 1 ]; then
    qm_require "run $((attempt - 1)): result shown" qm_wait_for "Result:" 120
    qm_send x
    qm_require "run $((attempt - 1)): a key ends the wait" qm_wait_exit 30
  fi
  qm_start 80 25
  qm_require "the run started" qm_wait_for "Quillmere" 60
  start=$SECONDS
  while ! qm_has_exited && [ $((SECONDS - start)) -lt 60 ]; do
    kill -STOP "$(qm_pid)" 2>/dev/null || break
    qm_wait_settled 10  # the last picture the display sent has reached the pane
    screen=$(qm_capture)
    if grep -qF "Result:" <<<"$screen"; then
      kill -CONT "$(qm_pid)"
      break
    fi
    samples=$((samples + 1))
    banner_ok "$screen" || bad="banner: $(sed -n 1,3p <<<"$screen")"
    [ "$(sed -n 4p <<<"$screen")" = "$rule" ] || bad="rule: $(sed -n 4p <<<"$screen")"
    number_rows_ok "$screen" || bad="phase lines: $(sed -n 5,14p <<<"$screen")"
    [ -z "$(sed -n 15,25p <<<"$screen" | tr -d ' \n')" ] || bad="below row 14: $(sed -n 15,25p <<<"$screen")"
    # A group of ten lines (phases 3-8) fills rows 5-14.
    [ "$(sed -n 5,14p <<<"$screen" | grep -c '[0-9]')" -eq 10 ] && full_groups=$((full_groups + 1))
    kill -CONT "$(qm_pid)"
    sleep 0.02
  done
  [ "$full_groups" -gt 0 ] && break
done
qm_expect "the run was seen at work" test "$samples" -gt 0
qm_expect_equal "the screen during the run" "" "$bad"
qm_expect "groups of ten lines seen" test "$full_groups" -gt 0

qm_require "result shown" qm_wait_for "Result:" 120
qm_wait_settled 30
screen=$(qm_capture)
qm_expect "banner at the key wait" banner_ok "$screen"
top="┌$(printf '─%.0s' $(seq 78))┐"
bottom="└$(printf '─%.0s' $(seq 78))┘"
qm_expect_equal "frame top on row 4" "$top" "$(sed -n 4p <<<"$screen")"
qm_expect_equal "frame bottom on row 25" "$bottom" "$(sed -n 25p <<<"$screen")"
sides=$(sed -n 5,24p <<<"$screen" | grep -cE '^│.{78}│$')
qm_expect_equal "frame sides on rows 5-24" 20 "$sides"
result_row=$(sed -n 10p <<<"$screen")
qm_expect "result at row 10, column 15: '$result_row'" \
  grep -qE '^│ {13}Result:  [0-9]*\.?[0-9]+ +│$' <<<"$result_row"
qm_expect_equal "work area otherwise blank" 19 \
  "$(sed -n 5,24p <<<"$screen" | grep -cE '^│ {78}│$')"

qm_send x
qm_require "a key ends the wait" qm_wait_exit 30
qm_expect_equal "exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
qm_finish
