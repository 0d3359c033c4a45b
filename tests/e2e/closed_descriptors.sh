# Closed standard descriptors and pictures that go to a FIFO: the program's own files are
# never handed out as descriptor 0, 1 or 2 (a closed one is /dev/null for the run), and a
# picture FIFO with no reader fails before the run, as a record file that cannot be opened
# does.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
work="$QM_DIR/closed"
mkdir -p "$work"

# No terminal: a session of its own, standard input /dev/null.
headless() { setsid -w "$QM_BIN" "$@" < /dev/null; }
one_json_line() { [ "$(wc -l < "$1")" -eq 1 ] && jq -e . "$1" > /dev/null; }

status=0
headless --record "$work/out-closed.jsonl" >&- 2> "$work/out-closed.err" || status=$?
qm_expect_equal "standard output closed: exit status" 0 "$status"
qm_expect "standard output closed: the record is one line of JSON" one_json_line "$work/out-closed.jsonl"
qm_expect_equal "standard output closed: nothing on standard error" "" "$(cat "$work/out-closed.err")"

status=0
headless --record "$work/err-closed.jsonl" --picture /nonexistent/x.png > "$work/err-closed.out" 2>&- ||
  status=$?
qm_expect_equal "standard error closed, a picture that cannot be written: exit status" 1 "$status"
qm_expect "standard error closed: the record is one line of JSON" one_json_line "$work/err-closed.jsonl"
qm_expect "standard error closed: the run on standard output" grep -q "Result: " "$work/err-closed.out"

status=0
headless --record "$work/in-closed.jsonl" <&- > "$work/in-closed.out" 2> "$work/in-closed.err" ||
  status=$?
qm_expect_equal "standard input closed: exit status" 0 "$status"
qm_expect "standard input closed: the record is one line of JSON" one_json_line "$work/in-closed.jsonl"

# A FIFO that nobody reads: the open fails at once, before the run; one that is read gets
# the picture.
mkfifo "$work/picture.fifo"
status=0
timeout 60 setsid -w "$QM_BIN" --picture "$work/picture.fifo" < /dev/null > "$work/fifo.out" \
  2> "$work/fifo.err" || status=$?
qm_expect_equal "a picture FIFO with no reader: exit status" 1 "$status"
qm_expect_equal "a picture FIFO with no reader: the message" \
  "quillmere: cannot open $work/picture.fifo: No such device or address" "$(cat "$work/fifo.err")"
qm_expect_equal "a picture FIFO with no reader: no run" "" "$(cat "$work/fifo.out")"
# The reader waits in its open of the FIFO (counted as a reader already) before the
# program opens it.
timeout 60 cat "$work/picture.fifo" > "$work/fifo.png" &
reader=$!
reader_waits_in_open() {  # the reader, cat (the child of timeout), waiting for a writer
  local cat_pid
  cat_pid=$(pgrep -P "$reader" | head -n 1)
  [ -n "$cat_pid" ] && [ "$(cat "/proc/$cat_pid/wchan" 2> /dev/null)" = wait_for_partner ]
}
qm_until 30 reader_waits_in_open
status=0
timeout 60 setsid -w "$QM_BIN" --picture "$work/picture.fifo" < /dev/null > /dev/null || status=$?
wait "$reader"
qm_expect_equal "a picture FIFO that is read: exit status" 0 "$status"
qm_expect "a picture FIFO that is read: a PNG came through" \
  grep -q "PNG image data, 640 x 200" <<< "$(file "$work/fifo.png")"

# Standard output closed in a terminal: the run as with standard output on /dev/null there,
# its screen (the frame; the text goes to standard output) on the terminal and the key
# ending the wait.
qm_start 80 25 'echo $$ > "$QM_RUN/pid"; exec "$QUILLMERE" >&-'
qm_require "standard output closed in a terminal: the frame shown" qm_wait_for "└──" 120
qm_wait_settled 30
qm_send x
qm_require "standard output closed in a terminal: a key ends the wait" qm_wait_exit 30
qm_expect_equal "standard output closed in a terminal: exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back
qm_expect_equal "standard output closed in a terminal: the key left for the shell" 78 \
  "$(qm_typeahead_hex)"

qm_finish
