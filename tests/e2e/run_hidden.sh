# --display hidden as a script uses it: the whole run drawn into the video memory as in a
# terminal, whatever standard output is, and shown nowhere; standard output gets one line,
# "Result: " and the number text as the screen shows it; the program ends by itself, with
# no key, and --picture keeps the whole final screen. In a terminal, the terminal is not
# touched. The record tells what standard output was in each case.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
command -v jq > /dev/null || { echo "these tests need jq" >&2; exit 1; }
picture_text="$(dirname "$QM_BIN")/tests/picture_compare"
[ -x "$picture_text" ] || picture_text="$1/tests/picture_compare"

number='-?[0-9]*[.]?[0-9]+(D[-+][0-9]+)?'

# The final screen as the picture shows it, cell by cell ('#' for a cell that holds no
# glyph: the rule, the frame), with `result` the number text behind "Result: ".
expected_final_screen() {
  local result=$1 row
  echo "Quillmere"
  echo "A floating-point benchmark by the Quillmere developers"
  echo "Notice: the result is the seconds that eight phases of x87 arithmetic take"
  printf '#%.0s' {1..80}; echo
  for row in {5..24}; do
    if [ "$row" -eq 10 ]; then
      printf '#%-78s#\n' "             Result: $result"
    else
      printf '#%78s#\n' ""
    fi
  done
  # (the frame's bottom edge is the last pixel row of its cells: the glyph of '_')
  printf '#%s#\n' "$(printf '_%.0s' {1..78})"
}

# No terminal at all, standard output a file: one line, LF alone, and the picture.
status=0
timeout 120 setsid -w "$QM_BIN" --display hidden --picture "$QM_DIR/final.png" \
  --record "$QM_DIR/file.jsonl" > "$QM_DIR/out.txt" 2> "$QM_DIR/err.txt" < /dev/null || status=$?
qm_expect_equal "no terminal: exit status" 0 "$status"
qm_expect_equal "no terminal: nothing on standard error" "" "$(cat "$QM_DIR/err.txt")"
qm_expect_equal "no terminal: one line on standard output" 1 "$(wc -l < "$QM_DIR/out.txt")"
qm_expect "no terminal: the line is \"Result: \" and a number text, ended by LF alone" \
  grep -Eqx "Result: [ -]$number" "$QM_DIR/out.txt"
result=$(sed 's/^Result: //' "$QM_DIR/out.txt")
qm_expect_equal "no terminal: the picture is the whole final screen, text included" \
  "$(expected_final_screen "$result")" "$("$picture_text" --text "$QM_DIR/final.png" | sed 's/ *$//')"
qm_expect_equal "no terminal: the record says file, screen, hidden" "file,screen,hidden" \
  "$(jq -r '[.output, .work, .display] | join(",")' "$QM_DIR/file.jsonl")"
qm_expect_equal "no terminal: the record's result is the printed one" true \
  "$(jq --arg printed "$result" '.result == ($printed | sub("D"; "e") | tonumber)' \
    "$QM_DIR/file.jsonl")"

# Standard output a pipe, /dev/null, or closed: the same run; the record says which.
hidden_run() {  # kind: runs with standard output as the kind says; sets status
  local record=(--display hidden --record "$QM_DIR/$1.jsonl")
  status=0
  case $1 in
    pipe) timeout 120 setsid -w "$QM_BIN" "${record[@]}" < /dev/null | cat > /dev/null ;;
    device) timeout 120 setsid -w "$QM_BIN" "${record[@]}" < /dev/null > /dev/null ;;
    closed) timeout 120 setsid -w "$QM_BIN" "${record[@]}" < /dev/null >&- ;;
  esac
  status=${PIPESTATUS[0]}
}
# A closed standard output is /dev/null for the run: the Result line goes there, status 0,
# and the record says that it was closed.
for case in pipe:0 device:0 closed:0; do
  kind=${case%:*}
  hidden_run "$kind" 2> "$QM_DIR/err.txt"
  qm_expect_equal "$kind: exit status" "${case#*:}" "$status"
  qm_expect_equal "$kind: the record says $kind, screen, hidden" "$kind,screen,hidden" \
    "$(jq -r '[.output, .work, .display] | join(",")' "$QM_DIR/$kind.jsonl" 2> /dev/null)"
done
qm_expect_equal "closed: nothing on standard error" "" "$(cat "$QM_DIR/err.txt")"

# In a terminal: nothing of it is taken (no alternate screen, its mode kept), no key is
# waited for, and the line goes to the terminal as to any file.
qm_start 80 25 'echo before; exec "$QUILLMERE" --display hidden --record "$QM_RUN/runs.jsonl"'
qm_require "terminal: the program ends by itself" qm_wait_exit 60
qm_expect_equal "terminal: exit status" 0 "$(qm_status)"
qm_expect "terminal: the screen shows what was there and the Result line under it" \
  grep -Eqx "before\|Result: [ -]$number" <<< "$(qm_capture | grep -v '^$' | paste -sd '|')"
qm_expect_equal "terminal: the record says terminal, screen, hidden" "terminal,screen,hidden" \
  "$(jq -r '[.output, .work, .display] | join(",")' "$QM_RUN/runs.jsonl")"
qm_expect_terminal_given_back keep

# A run-time error on the hidden display (a test program that fails as a run would, with
# log(0)): no prompt waits for a key, in a terminal or not, and the report, which nobody saw
# on the screen, is on standard output once the program has ended.
fault="$(dirname "$picture_text")/quillmere_fault"
report="Illegal function call in module QUILLMR  at address [0-9A-F]{4}:[0-9A-F]{4}"
timeout 60 setsid -w "$fault" log0 --display=hidden > "$QM_DIR/fault.txt" 2>&1 < /dev/null
qm_expect "error, no terminal: the report alone on standard output" \
  grep -Eqx "$report" <<< "$(tr -d '\r' < "$QM_DIR/fault.txt" | grep -v '^$')"
qm_start 80 25 "exec '$fault' log0 --display=hidden"
qm_require "error, terminal: the program ends by itself" qm_wait_exit 60
qm_expect "error, terminal: the report, and no prompt" \
  grep -Eqx "$report" <<< "$(qm_capture | grep -v '^$')"
qm_expect_terminal_given_back keep

qm_finish
