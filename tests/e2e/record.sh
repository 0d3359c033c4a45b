# --record FILE as a person scripts it: a completed run appends one line of JSON to what the
# file holds; two runs sharing the file each add a whole line; a file that cannot be opened
# ends the program before its screen with status 1; a write that fails is told once the
# terminal is given back, with status 1, the screen's run complete.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
command -v jq > /dev/null || { echo "these tests need jq" >&2; exit 1; }
jq_true() { jq -e "$@" > /dev/null; }  # jq -e, quiet: its status says

records="$QM_DIR/runs.jsonl"
printf '%s\n' '{"schema":1,"earlier":true}' > "$records"

# A redirected run with no terminal: the file keeps its line and gets one more.
status=0
timeout 120 setsid -w "$QM_BIN" --record "$records" > "$QM_DIR/out.txt" 2> "$QM_DIR/err.txt" < /dev/null ||
  status=$?
qm_expect_equal "redirected: exit status" 0 "$status"
qm_expect_equal "redirected: nothing on standard error" "" "$(cat "$QM_DIR/err.txt")"
qm_expect_equal "redirected: the earlier line kept, one line added" \
  '{"schema":1,"earlier":true}|2' "$(head -n 1 "$records")|$(wc -l < "$records")"
record=$(tail -n 1 "$records")
qm_expect "redirected: the line is JSON of schema 2 with every field" jq_true '
  .schema == 2 and .run == 1 and .runs == 1 and (.result | type) == "number" and
  (.phase_seconds | length) == 8 and all(.phase_seconds[]; type == "number" and . > 0) and
  (.total_seconds - (.phase_seconds | add) | fabs) < 1e-6 and
  (.time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z$")) and
  .output == "file" and .work == "text" and .display == "none" and
  (.cpu | type) == "string" and (.cpu_id | type) == "object" and
  (.cpu_id.vendor | length) == 12 and (.cpu_id.family | type) == "number" and
  .cpus >= .cpus_allowed and .cpus_allowed >= 1 and (.load | type) == "number" and
  (.kernel | startswith("Linux ")) and (.version | type) == "string" and
  (.source | test("^([0-9a-f]{40}(-dirty)?|unknown)$")) and
  (.build.compiler | type) == "string" and (.build.type | type) == "string" and
  (.build.flags | contains("-std=c++20")) and .unit == "x87"' <<< "$record"
# Seconds with at most 9 decimals, as written in the line itself.
qm_expect "redirected: seconds have at most 9 decimals" \
  grep -Eq '"total_seconds":[0-9]+([.][0-9]{1,9})?,' <<< "$record"
# The Result as printed, as a number, and within 0.02 s of the fine clock's total.
printed=$(tr -d '\r' < "$QM_DIR/out.txt" | sed -n 's/^Result: *\([-0-9.D+]*\) $/\1/p')
qm_expect "redirected: result ($printed) is the printed Result" \
  jq_true --arg printed "$printed" '.result == ($printed | sub("D"; "e") | tonumber)' <<< "$record"
qm_expect "redirected: total_seconds within 0.02 s of the Result" \
  jq_true '(.total_seconds - .result | fabs) <= 0.02' <<< "$record"

# Two runs at once on one file: two more lines, each whole. (timeout: a run that hangs ends
# with status 124 and fails the count.)
for run in 1 2; do
  timeout 120 setsid -w "$QM_BIN" --record "$records" > /dev/null 2> "$QM_DIR/err$run.txt" < /dev/null &
done
wait
qm_expect_equal "shared: four lines" 4 "$(wc -l < "$records")"
qm_expect "shared: every added line is a record" \
  jq_true -s '.[1:] | length == 3 and all(.schema == 2 and (.phase_seconds | length) == 8)' \
  "$records"

# A regular file that takes no more (the file size limit reached): the write fails after the
# run, status 1 with the reason, and the lines already there stay whole.
full="$QM_DIR/full.jsonl"
head -c 1023 /dev/zero | tr '\0' 'x' > "$full"
echo >> "$full"  # 1024 bytes, one line: all that the limit below (bash counts in KiB) allows
cp "$full" "$QM_DIR/full.before"
status=0
(ulimit -f 1; exec timeout 120 setsid -w "$QM_BIN" --record "$full" > /dev/null \
  2> "$QM_DIR/err.txt" < /dev/null) || status=$?
qm_expect_equal "file size limit: status" 1 "$status"
qm_expect_equal "file size limit: the message" \
  "quillmere: cannot write the record to $full: File too large" "$(cat "$QM_DIR/err.txt")"
qm_expect "file size limit: the earlier line as it was" cmp -s "$QM_DIR/full.before" "$full"

# Files that cannot be opened: the reason, status 1, and no run (nothing printed).
for case in "$QM_DIR/missing/runs.jsonl|No such file or directory" "$QM_DIR|Is a directory"; do
  path=${case%|*} reason=${case#*|}
  status=0
  timeout 60 "$QM_BIN" --record "$path" > "$QM_DIR/out.txt" 2> "$QM_DIR/err.txt" < /dev/null || status=$?
  qm_expect_equal "cannot open ($reason): status" 1 "$status"
  qm_expect_equal "cannot open ($reason): the message" \
    "quillmere: cannot open the record file $path: $reason" "$(cat "$QM_DIR/err.txt")"
  qm_expect "cannot open ($reason): no run" test ! -s "$QM_DIR/out.txt"
done

# In a terminal, a file that cannot be opened leaves the screen as it was.
qm_start 80 25 'echo before; exec "$QUILLMERE" --record "$QM_RUN/missing/runs.jsonl"'
qm_wait_exit 30
qm_expect_equal "terminal, cannot open: status" 1 "$(qm_status)"
# (-J: a line that the terminal wrapped, joined)
qm_expect_equal "terminal, cannot open: the message under what the screen showed" \
  "before|quillmere: cannot open the record file $QM_RUN/missing/runs.jsonl: No such file or directory" \
  "$(tmux -L "$QM_SOCKET" capture-pane -pJ -t qm | grep -v '^$' | paste -sd '|')"
qm_expect_terminal_given_back keep

# In a terminal (tmux shows no pictures): the record names the display as text.
qm_start 80 25 'exec "$QUILLMERE" --record "$QM_RUN/runs.jsonl"'
if qm_wait_for "Result:" 120; then qm_pass "terminal: the run shows its Result"; else qm_fail "terminal: the run shows its Result"; fi
qm_send x
qm_wait_exit 30
qm_expect_equal "terminal: status" 0 "$(qm_status)"
qm_expect_equal "terminal: one record, display text, output terminal, work screen" \
  1,text,terminal,screen \
  "$(wc -l < "$QM_RUN/runs.jsonl"),$(jq -r '[.display, .output, .work] | join(",")' \
    "$QM_RUN/runs.jsonl")"

# In a terminal, a write that fails (/dev/full): the run completes, and the message comes
# after the key, on the terminal given back; status 1.
qm_start 80 25 'exec "$QUILLMERE" --record /dev/full'
if qm_wait_for "Result:" 120; then qm_pass "full: the run shows its Result"; else qm_fail "full: the run shows its Result"; fi
qm_expect "full: no message over the program's screen" test -z "$(qm_capture | grep -F record)"
qm_send x
qm_wait_exit 30
qm_expect_equal "full: status" 1 "$(qm_status)"
qm_expect_equal "full: the message on the terminal given back" \
  "quillmere: cannot write the record to /dev/full: No space left on device" \
  "$(qm_capture | grep -v '^$')"
qm_expect_terminal_given_back keep

qm_finish
