# --runs and --warmup as a script uses them: whole runs one after another in one process,
# each as the program starts (the same transcript from the first to the last), a record
# line for each measured run and, last on standard error, their summary; in a terminal the
# key is waited for once, after the last run, and the summary comes after the terminal is
# given back; a series that a signal ends keeps its records and still says its summary.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
command -v jq > /dev/null || { echo "these tests need jq" >&2; exit 1; }

seconds='[0-9]+[.][0-9]{4} s'
summary_of() {  # runs words: the summary line's pattern
  echo "quillmere: $1: median $seconds, MAD $seconds, min $seconds, max $seconds"
}

# Whether `summary` (a line of summary_of's form) gives the median, MAD, min and max of the
# records' total_seconds in `file`, each to its four decimals.
summary_matches_records() {  # file, summary
  local figures
  figures=$(sed -E 's/.*median ([0-9.]+) s, MAD ([0-9.]+) s, min ([0-9.]+) s, max ([0-9.]+) s$/[\1,\2,\3,\4]/' <<< "$2")
  jq -se --argjson shown "$figures" '
    def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                       else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    map(.total_seconds) as $totals | ($totals | median) as $median |
    [$median, ($totals | map(. - $median | fabs) | median), ($totals | min), ($totals | max)] |
    [., $shown] | transpose | all(.[0] - .[1] | fabs <= 0.00005001)' "$1" > /dev/null
}

# Whether `file` holds `count` lines.
has_lines() { [ "$(wc -l < "$1" 2> /dev/null)" = "$2" ]; }

# Redirected, no terminal: one warm-up run and two measured ones, all three written out.
status=0
timeout 300 setsid -w "$QM_BIN" --warmup 1 --runs 2 --record "$QM_DIR/runs.jsonl" \
  > "$QM_DIR/out.txt" 2> "$QM_DIR/err.txt" < /dev/null || status=$?
qm_expect_equal "redirected: exit status" 0 "$status"
# Each run's transcript from its banner on, the Result's number aside (it is a time).
awk -v dir="$QM_DIR" '
  $0 == "Quillmere\r" { run++ }
  { sub(/^Result: .*/, "Result:"); print > (dir "/transcript" run) }' "$QM_DIR/out.txt"
qm_expect "redirected: three whole runs" test -s "$QM_DIR/transcript3" -a ! -e "$QM_DIR/transcript4"
qm_expect "redirected: the last run's transcript is the first's" \
  cmp -s "$QM_DIR/transcript1" "$QM_DIR/transcript3"
qm_expect_equal "redirected: a run is the banner, 400,000 phase lines and the Result" \
  "400000|Result:" \
  "$(tr -d '\r' < "$QM_DIR/transcript1" | awk 'NR > 3 && NF == 3' | wc -l)|$(tail -n 1 "$QM_DIR/transcript1" | tr -d '\r')"
qm_expect_equal "redirected: a record for each measured run, numbered" "1/2 2/2" \
  "$(jq -r '"\(.run)/\(.runs)"' "$QM_DIR/runs.jsonl" | paste -sd ' ')"
qm_expect "redirected: the summary alone on standard error" \
  has_lines "$QM_DIR/err.txt" 1
qm_expect "redirected: the summary's words" grep -Eqx "$(summary_of "2 runs")" "$QM_DIR/err.txt"
qm_expect "redirected: the summary's figures are the records'" \
  summary_matches_records "$QM_DIR/runs.jsonl" "$(cat "$QM_DIR/err.txt")"
rm -f "$QM_DIR"/transcript* "$QM_DIR/out.txt"

# Hidden, with a picture: a Result line for each measured run, none for the warm-up; the
# picture is the last run's screen.
status=0
timeout 300 setsid -w "$QM_BIN" --display hidden --warmup 2 --runs 3 \
  --record "$QM_DIR/hidden.jsonl" --picture "$QM_DIR/last.png" \
  > "$QM_DIR/out.txt" 2> "$QM_DIR/err.txt" < /dev/null || status=$?
qm_expect_equal "hidden: exit status" 0 "$status"
qm_expect_equal "hidden: a Result line for each measured run" 3 \
  "$(grep -c '^Result: ' "$QM_DIR/out.txt")"
qm_expect_equal "hidden: the records' results are the Result lines" \
  "$(sed 's/^Result: *//; s/D/e/' "$QM_DIR/out.txt" | awk '{ print $1 + 0 }')" \
  "$(jq -r .result "$QM_DIR/hidden.jsonl" | awk '{ print $1 + 0 }')"
qm_expect "hidden: the summary" grep -Eqx "$(summary_of "3 runs")" "$QM_DIR/err.txt"
picture_compare="$(dirname "$QM_BIN")/tests/picture_compare"
last_result=$(tail -n 1 "$QM_DIR/out.txt" | sed 's/^Result: //')
qm_expect "hidden: the picture shows the last run's Result" \
  grep -qF "Result: $last_result " <<< "$("$picture_compare" --text "$QM_DIR/last.png")"

# A termination signal during a series: the runs done keep their records, and the summary
# says how far it came.
rm -f "$QM_DIR/ended.jsonl"
setsid "$QM_BIN" --display hidden --runs 1000 --record "$QM_DIR/ended.jsonl" \
  > "$QM_DIR/out.txt" 2> "$QM_DIR/err.txt" < /dev/null &
pid=$!
qm_until 120 test -s "$QM_DIR/ended.jsonl"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
qm_expect_equal "signal: ended by SIGTERM" 143 "$status"
done_runs=$(wc -l < "$QM_DIR/ended.jsonl")
qm_expect "signal: the summary says $done_runs of 1000 runs" \
  grep -Eqx "$(summary_of "$done_runs of 1000 runs")" "$QM_DIR/err.txt"
qm_expect_equal "signal: every record whole" "$done_runs" \
  "$(jq -c 'select(.runs == 1000)' "$QM_DIR/ended.jsonl" | wc -l)"

# In a terminal: the runs follow one another without a key; the key after the last ends
# the program, and the summary is on the terminal given back.
qm_start 80 25 'exec "$QUILLMERE" --runs 2 --record "$QM_RUN/runs.jsonl"'
qm_require "terminal: both runs recorded without a key" \
  qm_until 120 has_lines "$QM_RUN/runs.jsonl" 2
qm_expect "terminal: the last run's Result shown" qm_wait_for "Result:" 30
qm_expect "terminal: the key is waited for" test ! -e "$QM_RUN/status"
qm_send x
qm_wait_exit 30
qm_expect_equal "terminal: exit status" 0 "$(qm_status)"
qm_expect "terminal: the summary on the terminal given back" \
  grep -Eqx "$(summary_of "2 runs")" <<< "$(qm_capture | grep -v '^$')"
qm_expect_terminal_given_back keep

qm_finish
